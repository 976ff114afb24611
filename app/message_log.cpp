/*
 * Keeps the run's messages in order and emits changed after each add. A message whose
 * digits-as-'#' shape matches the newest entry overwrites that entry, so a stream of changing
 * counts collapses to one line.
 */
#include "message_log.h"

namespace mardo {

namespace {

// The text with each run of digits made one '#'.
QString withoutNumbers(const QString& text)
{
    QString shape;
    shape.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isDigit())
            shape += c;
        else if (shape.isEmpty() || shape.back() != '#')
            shape += '#';
    }
    return shape;
}

} // namespace

void MessageLog::add(const QString& text, const QDateTime& time)
{
    // Empty text neither adds an entry nor emits changed.
    if (text.isEmpty())
        return;
    // Example: "Pass 12 of 40" then "Pass 13 of 40" both shape to "Pass # of #", so the second
    // overwrites the first, time included.
    if (!entries_.isEmpty() && withoutNumbers(entries_.back().text) == withoutNumbers(text))
        entries_.back() = {time, text};
    else
        entries_.push_back({time, text});
    emit changed();
}

QString MessageLog::line(const Entry& entry)
{
    return entry.time.toString("HH:mm:ss") + "  " + entry.text;
}

} // namespace mardo

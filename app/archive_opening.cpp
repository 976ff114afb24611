/*
 * Turns a dialog choice into a fixed range and opens it. ArchiveInputOf resolves the relative
 * spans against one given now. OpenArchiveRange converts the ends to milliseconds, opens the
 * archive read-only to prove it can be read, and fills unknown dates from the frames held. It then
 * builds the export path and the day text; statusLine words the record count.
 */
#include "archive_opening.h"

#include "file_path_text.h"

#include <QDir>
#include <QLocale>

namespace mardo {

namespace {

constexpr const char* DayForm = "yyyy-MM-dd";

// None stays none, which the range takes as an open end.
std::optional<std::int64_t> millisecondsOf(const std::optional<QDateTime>& when)
{
    if (!when)
        return std::nullopt;
    return when->toMSecsSinceEpoch();
}

QDate dayOf(std::int64_t milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC).date();
}

} // namespace

// Example: LastWeek gives from = now minus 7 days and no to; All leaves both open. openedOn is
// always now's UTC date.
ArchiveInput ArchiveInputOf(const ArchiveChoice& choice, std::string file, QString folder, std::int64_t nowMs)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC);
    ArchiveInput input{std::move(file), std::nullopt, std::nullopt, now.date(), std::move(folder)};
    switch (choice.span) {
    case ArchiveSpan::LastDay:
        input.from = now.addDays(-1);
        break;
    case ArchiveSpan::LastWeek:
        input.from = now.addDays(-7);
        break;
    case ArchiveSpan::LastMonth:
        input.from = now.addDays(-30);
        break;
    case ArchiveSpan::All:
        break;
    case ArchiveSpan::FromTo:
        // The user's times are converted to UTC, as the other spans already are.
        input.from = choice.from.toUTC();
        input.to = choice.to.toUTC();
        break;
    }
    return input;
}

ArchiveOpening OpenArchiveRange(const ArchiveInput& input, const std::string& satellite)
{
    const archive::ArchiveRange range{satellite, millisecondsOf(input.from), millisecondsOf(input.to)};
    QDate first = input.from ? input.from->date() : QDate();
    // With no to but a from, the range runs up to now, so its last day is openedOn. With neither
    // end set, both stay invalid.
    QDate last = input.to ? input.to->date() : input.from ? input.openedOn : QDate();
    {
        // Opened here as well as by the decode: a file that is none is
        // named before the view lets its records go.
        archive::Archive store(input.file, archive::Archive::Access::ReadOnly);
        // When either day is unknown, each end the archive's facts supply replaces it.
        if (!first.isValid() || !last.isValid()) {
            const archive::RangeFacts facts = store.facts(range);
            if (facts.firstMs)
                first = dayOf(*facts.firstMs);
            if (facts.lastMs)
                last = dayOf(*facts.lastMs);
        }
    }
    const QString call = QString::fromStdString(satellite);
    const bool dated = first.isValid() && last.isValid();
    // Dates joined by "-" make a valid file name on every system.
    const QString name = call + "-" + (dated ? first.toString(DayForm) + "-" + last.toString(DayForm) : "all");
    ArchiveOpening opening;
    // The decode reads the archive's range as KISS; the path only names the exports.
    opening.job = {FilePathBytes(QDir(input.folder).filePath(name)), InputFormat::Kiss, ArchiveRead{input.file, range}};
    // Empty when no dates are known, so statusLine leaves the days out.
    opening.days = dated ? first.toString(DayForm) + QString::fromUtf8(" \u2013 ") + last.toString(DayForm) : QString();
    opening.satellite = call;
    return opening;
}

QString ArchiveOpening::statusLine(int records) const
{
    QLocale english(QLocale::English);
    english.setNumberOptions(QLocale::DefaultNumberOptions);
    // Example: 1 gives "1 record of", 41203 gives "41,203 records of".
    QString line =
        "archive: " + english.toString(records) + (records == 1 ? " record of " : " records of ") + satellite;
    if (!days.isEmpty())
        line += ", " + days;
    return line;
}

} // namespace mardo

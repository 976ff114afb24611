#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

namespace mardo {

// Every message the status line has shown in this run, each with its time,
// oldest first, so that a text cut by the line can be read whole.
class MessageLog : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QDateTime time;
        QString text;
    };

    explicit MessageLog(QObject* parent = nullptr) : QObject(parent) {}

    // A message that differs from the newest only in its numbers (a live
    // pass's counts, a countdown) replaces it: a pass of thousands of
    // beacons leaves one line, not one per beacon.
    void add(const QString& text, const QDateTime& time = QDateTime::currentDateTime());

    const QVector<Entry>& entries() const { return entries_; }
    QString newest() const { return entries_.isEmpty() ? QString() : entries_.back().text; }

    // "22:41:07  text", one line per message.
    static QString line(const Entry& entry);

signals:
    void changed();

private:
    QVector<Entry> entries_;
};

} // namespace mardo

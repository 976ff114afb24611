#pragma once

#include <QDateTime>
#include <QDialog>
#include <QLineEdit>

class QComboBox;

namespace mardo {

// A date and time in UTC, typed whole: "2026-12-13 06:00:00", also without
// the seconds, a date alone (midnight), a "T" between date and time or
// " UTC" after it. Invalid while the text is none of these.
class UtcTimeField : public QLineEdit {
    Q_OBJECT
public:
    explicit UtcTimeField(QWidget* parent = nullptr);

    void setDateTime(const QDateTime& when);
    QDateTime dateTime() const { return ParseUtcTime(text()); }

    static QDateTime ParseUtcTime(const QString& text);

signals:
    void dateTimeChanged(const QDateTime& when);
};

// Asks which satellite's frames to fetch from SatNOGS DB, and from when to
// when (UTC).
class FetchDialog : public QDialog {
    Q_OBJECT
public:
    // satellite: proposed, the one the window shows now.
    FetchDialog(const QString& satellite, QWidget* parent = nullptr);

    QString satellite() const;
    QDateTime from() const; // UTC
    QDateTime to() const;   // UTC

    QComboBox* satelliteBox() const { return satellite_; }
    UtcTimeField* fromEdit() const { return from_; }
    UtcTimeField* toEdit() const { return to_; }

private:
    QComboBox* satellite_;
    UtcTimeField* from_;
    UtcTimeField* to_;
};

} // namespace mardo

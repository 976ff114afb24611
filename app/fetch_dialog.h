#pragma once

#include <QDateTime>
#include <QDialog>

class QComboBox;
class QDateTimeEdit;

namespace mardo {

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
    QDateTimeEdit* fromEdit() const { return from_; }
    QDateTimeEdit* toEdit() const { return to_; }

private:
    QComboBox* satellite_;
    QDateTimeEdit* from_;
    QDateTimeEdit* to_;
};

} // namespace mardo

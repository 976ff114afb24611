#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class QWidget;

namespace mardo {

// How much of a satellite's history File > "Open Archive…" opens.
enum class ArchiveSpan { LastDay, LastWeek, LastMonth, All, FromTo };

// The answer to "Open Archive…": the satellite and the range; from and to
// (UTC) only for FromTo, to left out.
struct ArchiveChoice {
    QString satellite;
    ArchiveSpan span = ArchiveSpan::LastMonth;
    QDateTime from{};
    QDateTime to{};
};

// The dialog of "Open Archive…", behind an interface so that tests can answer it.
class ArchiveOpenDialog {
public:
    virtual ~ArchiveOpenDialog() = default;
    // satellite: proposed, the one the window shows. Nothing when cancelled.
    virtual std::optional<ArchiveChoice> ask(QWidget* parent, const QString& satellite) = 0;
};

// The satellite (ArchiveSatellite), the range (ArchiveRange: the last 24
// hours, 7 days, 30 days, all, or from–to) and, for from–to, the times in
// the Fetch dialog's form (ArchiveFrom, ArchiveTo); Open only while they
// make a range.
class QtArchiveOpenDialog : public ArchiveOpenDialog {
public:
    std::optional<ArchiveChoice> ask(QWidget* parent, const QString& satellite) override;
};

} // namespace mardo

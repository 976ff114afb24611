#pragma once

#include "core/channel_limits.h"
#include "core/record_limit_tally.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string>

class QAction;
class QWidget;

namespace mardo {

class DecoderHost;
class LimitsDialog;
class RecordView;
struct TelemetryState;

// What the limits work with: the records counted, the view given the
// bounds, the satellite shown, and the dialog's parent.
struct LimitsParts {
    const TelemetryState& state;
    RecordView& view;
    const DecoderHost& host; // the satellite shown
    QWidget* dialogParent;
};

// The window's limits file: read at start, its bounds for the satellite shown
// handed to the grid and the chart, the count of records out of limits after
// a decode, and "Set Limits…" in the chart's menu, which rewrites the file
// it was read from (or the user's, when none was) line by line.
class LimitsCommands : public QObject {
    Q_OBJECT
public:
    LimitsCommands(LimitsParts parts, QObject* parent);

    // Reads the file at path when it is there: path is also where "Set
    // Limits…" writes. Its malformed lines are named in the status line,
    // each of them, and again after the first count of records out of
    // limits (a file decoded at start replaces the status line at once).
    void load(const QString& path);
    bool inForce() const { return file_.has_value(); }
    // The limits of every satellite; nullptr when none are in force.
    const LimitsTable* table() const { return file_ ? &file_->table : nullptr; }
    const QString& path() const { return path_; }

    // The bounds of the satellite shown, into the grid and the chart.
    void applyToView();
    // ", 12 records out of limits (3 red)" for records 1 to RecordCount,
    // the first time after a load followed by the file's malformed lines;
    // empty without a limits file. After a decode and during a pass alike:
    // records counted before are not checked again.
    QString recordsOutText();

    QAction* setLimitsAction() const { return action_; }
    // The dialog for the charted channel; saving on OK.
    LimitsDialog* setLimitsCommand();
    // One channel's bounds for the satellite shown or for all, written into
    // the file; false with the reason in the status line.
    bool saveLimits(int channel, const ChannelBounds& bounds, bool forAllSatellites);

signals:
    // "Set Limits…" wrote new bounds.
    void limitsChanged();
    // For the status line: a file that cannot be read or written, its bad lines.
    void message(const QString& text);

private:
    LimitsParts w_;
    QString path_;
    std::optional<LimitsFile> file_;
    std::string satellite_; // whose bounds the view shows
    QString fileWarning_;   // the file's malformed lines, until the first count
    RecordLimitTally tally_;
    QAction* action_ = nullptr;
};

} // namespace mardo

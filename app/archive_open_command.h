#pragma once

#include "archive_open_dialog.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QWidget;

namespace mardo {

class DecoderHost;
class LiveSession;
class WindowCommands;

// What opening the archive works with: its menu item, the window's commands
// and live reception, the satellite list, and the dialog's parent.
struct ArchiveOpenParts {
    QAction* action; // File > "Open Archive…"
    WindowCommands& commands;
    LiveSession& live;
    QComboBox* satellites;   // Combo1
    const DecoderHost& host; // the satellite shown
    QWidget* dialogParent;
    std::function<std::string()> archiveFile; // the archive in force, asked at each opening
};

// File > "Open Archive…": a satellite's frames of a range of the station's
// archive become the window's input. They are decoded on the decode worker
// as the KISS log of them that --from-archive decodes, so the records, the
// charts, the limits, the Overview and the exports are those of a file;
// the exports are named CALL-FROM-TO in the documents folder. A satellite
// change opens the same range for that satellite. An archive that cannot be
// read is named on the status line and the view stays as it was.
class ArchiveOpenCommand : public QObject {
    Q_OBJECT
public:
    explicit ArchiveOpenCommand(ArchiveOpenParts parts, QObject* parent = nullptr);
    ~ArchiveOpenCommand() override;

    QAction* action() const { return w_.action; }
    // The dialog; Qt's own unless replaced.
    void setDialog(std::unique_ptr<ArchiveOpenDialog> dialog);
    // Where the exports go; the user's documents folder unless set.
    void setDocumentsFolder(const QString& folder) { documents_ = folder; }
    // Milliseconds since 1970 UTC, what "the last 24 hours" count back from.
    void setClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

    void open();

signals:
    // For the status line: an archive that cannot be read.
    void message(const QString& text);

private:
    void ask();

    ArchiveOpenParts w_;
    std::unique_ptr<ArchiveOpenDialog> dialog_;
    QString documents_;
    std::function<std::int64_t()> clock_;
};

} // namespace mardo

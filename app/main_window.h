#pragma once

#include "decoder_log.h"
#include "message_log.h"
#include "settings_file.h"
#include "window_setup.h"
#include "window_size_file.h"

#include "core/decoder_host.h"
#include "core/telemetry_state.h"
#include "view/key_state.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <memory>

class QAction;
class QPlainTextEdit;

namespace mardo {

class AboutBox;
class ArchiveCommands;
class ArchiveOpenCommand;
class BottomLine;
class FetchCommand;
class ForwardCommands;
class DecoderLogWindow;
class MessagesWindow;
class LimitsCommands;
class LiveSession;
class OverviewCommands;
class ChannelGrid;
class ChartArea;
class ChartExplorer;
class DecodeProgress;
class RecordLine;
class RecordView;
class SnapshotCanvas;
class SortedPathList;
class WindowCommands;

// The menu commands, by their names, each connected to the command object
// that carries it out.
struct MenuActions {
    QAction* MenuFileOpen = nullptr;        // "Open Kissfile"
    QAction* MnuOpenServerlog = nullptr;    // "Open SatNOGS CSV"
    QAction* MnuFetchSatnogs = nullptr;     // "Fetch from SatNOGS DB…"
    QAction* MnuFileAddToArchive = nullptr; // "Add to Archive"
    QAction* MnuFileOpenArchive = nullptr;  // "Open Archive…"
    QAction* MnuDecoderLog = nullptr;       // "Decoder Log"
    QAction* MnuMessages = nullptr;         // "Messages"
    QAction* MnuFileForward = nullptr;      // "Forward This File"
    QAction* MenuFileExit = nullptr;        // "Exit"
    QAction* WriteCSVFile = nullptr;        // "Write CSV File"
    QAction* WriteTLMFile = nullptr;        // "Write TLM File"
    QAction* MnuLiveConnect = nullptr;      // "Connect to KISS Server…"
    QAction* MnuLiveDisconnect = nullptr;   // "Disconnect"
    QAction* MnuLiveForward = nullptr;      // "Forward to SatNOGS", checkable
    QAction* MnuOverview = nullptr;         // "Overview", a command on the menu bar itself
    QAction* MnuInfo = nullptr;             // "Info", a command on the menu bar itself
};

// Form1: the main window, 687×657 at first; a larger one gives the chart the room. It owns the telemetry state and is
// the decoding code's host on the GUI thread (what the decode worker reports is brought here): satellite from Combo1,
// browse range to HScroll1, log to Text5, progress to Text2, busy pointer, and the view brought up to date at the end
// of a file. Escape or the progress's Cancel stops a decode. Everything the
// window holds is made and connected here, in its constructor, from one
// setup; with FORWARD = YES in conf.ini forwarding is on from the start.
class MainWindow : public QMainWindow, public DecoderHost {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 687;
    static constexpr int ClientHeight = 639;

    explicit MainWindow(WindowSetup setup, QWidget* parent = nullptr);
    ~MainWindow() override;

    TelemetryState& state() { return state_; }
    StartupSettings& settings() { return settings_; }
    RecordView& view() { return *view_; }
    const MenuActions& actions() const { return actions_; }

    QWidget* clientArea() const { return client_; }
    ChannelGrid* grid() const { return grid_; }
    RecordLine* recordLine() const { return recordLine_; }
    ChartArea* chartArea() const { return chartArea_; }
    BottomLine* bottomLine() const { return bottomLine_; }
    SortedPathList* fileList() const { return list3_; }
    SnapshotCanvas* snapshotCanvas() const { return picture2_; }
    // The File commands, the satellite change, the exports and the snapshot.
    WindowCommands& commands() const { return *commands_; }
    // The Live menu's reception from a KISS TCP server.
    LiveSession& live() const { return *live_; }
    // The limits file and "Set Limits…".
    LimitsCommands& limits() const { return *limits_; }
    // "Overview": every satellite of the list side by side.
    OverviewCommands& overview() const { return *overview_; }

    // The status line Text4: each text replaces the one before, and joins
    // the messages of the run.
    void showStatus(const QString& text);
    const MessageLog& messages() const { return messages_; }

    // Files of the command line, decoded as a choice in the open dialog would
    // be once the event loop runs; whole paths.
    void openFiles(const QStringList& paths);

    // The Info command: the about box, created when closed, else to the front.
    void showInfo();
    // File > Decoder Log: the log in a window of its own, likewise.
    void showDecoderLog();
    // File > Messages, or a click on the status line.
    void showMessages();

    // DecoderHost
    std::string satelliteText() const override;
    void setBrowseMaximum(int maximum) override;
    void appendLog(std::string_view text) override;
    void clearLog() override;
    void showProgress(std::string_view text) override;
    void setBusy(bool busy) override;
    void refreshView() override;
    void reportIgnoredBeacons(int count) override;
    void showMessage(std::string_view text) override;
    void writeCatalogueToGrid() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createMenus();
    void buildHiddenControls();
    // conf.ini and limits.ini read, the satellite list filled, drops taken.
    void startUp(const QString& programDirectory);
    // Fetching, forwarding and the archive, with their menu items.
    void createStationCommands(WindowSetup& setup, const std::string& settingsFile);
    void layPicture2OverClientArea();
    void buildChartExplorer();
    // The log window, when open, shows what the log holds now.
    void logChanged();

    TelemetryState state_;
    StartupSettings settings_;
    std::unique_ptr<KeyStateSource> keys_;

    QWidget* client_ = nullptr;
    ChannelGrid* grid_ = nullptr;
    RecordLine* recordLine_ = nullptr;
    ChartArea* chartArea_ = nullptr;
    ChartExplorer* chartExplorer_ = nullptr;
    BottomLine* bottomLine_ = nullptr;
    SortedPathList* list3_ = nullptr;
    QPlainTextEdit* text5_ = nullptr;
    // A reader logs a line per frame: they are kept as bytes, and text is
    // made only for the lines the Decoder Log window shows.
    DecoderLog log_;
    QPointer<DecoderLogWindow> logWindow_;
    MessageLog messages_;
    QPointer<MessagesWindow> messagesWindow_;
    SnapshotCanvas* picture2_ = nullptr;
    DecodeProgress* progress_ = nullptr;
    RecordView* view_ = nullptr;
    MenuActions actions_;
    WindowCommands* commands_ = nullptr;
    LiveSession* live_ = nullptr;
    LimitsCommands* limits_ = nullptr;
    OverviewCommands* overview_ = nullptr;
    FetchCommand* fetch_ = nullptr;
    ForwardCommands* forward_ = nullptr;
    ArchiveCommands* archive_ = nullptr;
    ArchiveOpenCommand* openArchive_ = nullptr;
    QPointer<AboutBox> info_;

    bool busy_ = false;
    bool centred_ = false;
    int bottomLineTop_ = 0;
    QString sizeFile_ = WindowSizeFilePath(); // read when made, written when closed
};

} // namespace mardo

/*
 * Builds and wires the main window, and is the decoding code's host on the GUI thread. The
 * constructor makes the client-area widgets, hidden controls, actions and menus, then the command
 * objects in an order where each gets references to those already made: file commands, limits,
 * live session, overview, then fetching, forwarding and the archive. Every command's message goes
 * through showStatus, which sets the status line, adds it to messages_ and tells the live session
 * its line is taken. The DecoderHost overrides near the end take what a decode reports: log bytes,
 * progress text, the busy cursor and the refresh after a run. Closing stops decoding for good and
 * writes the window size; the destructor deletes the station commands before the window's children
 * go.
 */
#include "main_window.h"

#include "about_box.h"
#include "archive_commands.h"
#include "archive_open_command.h"
#include "artwork.h"
#include "decoder_log_window.h"
#include "fetch_command.h"
#include "file_drop.h"
#include "file_path_text.h"
#include "forward_commands.h"
#include "limits_commands.h"
#include "live_session.h"
#include "messages_window.h"
#include "overview_commands.h"
#include "program_texts.h"
#include "settings_location.h"
#include "snapshot_canvas.h"
#include "sorted_path_list.h"
#include "startup.h"
#include "window_commands.h"
#include "window_size_file.h"

#include "core/config_location.h"
#include "net/forward_settings.h"
#include "view/bottom_line.h"
#include "view/channel_grid.h"
#include "view/chart_area.h"
#include "view/chart_interaction.h"
#include "view/chart_plot.h"
#include "view/decode_progress.h"
#include "view/key_state.h"
#include "view/latin1_text.h"
#include "view/record_line.h"
#include "view/record_view.h"
#include "view/twips.h"
#include "view/ui_fonts.h"
#include "view/window_colours.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

namespace mardo {

namespace {

// Creates an action owned by parent, so Qt deletes it with its parent, and gives it an object
// name; every menu command below is made this way.
QAction* makeAction(QObject* parent, const char* name, const char* caption)
{
    auto* action = new QAction(caption, parent);
    action->setObjectName(name);
    return action;
}

} // namespace

// Uses setup.keys when the setup supplies one, otherwise a QtKeyStateSource. The steps below
// depend on their order: buildHiddenControls and createActions must run before WindowCommands is
// built from list3_, picture2_ and the actions, and limits_ and commands_ must exist before
// startUp uses them.
MainWindow::MainWindow(WindowSetup setup, QWidget* parent)
    : QMainWindow(parent), keys_(setup.keys ? std::move(setup.keys) : std::make_unique<QtKeyStateSource>())
{
    setObjectName("Form1");
    setWindowTitle(MainWindowCaption);
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    QPalette background = palette();
    background.setColor(QPalette::Window, WindowBackground);
    setPalette(background);

    client_ = new QWidget(this);
    client_->setObjectName("ClientArea");
    client_->setMinimumSize(ClientWidth, ClientHeight); // the default size; larger gives the chart room
    client_->setAutoFillBackground(true);
    // Lets eventFilter see the client area's resize events, so the chart grows and the bottom line
    // moves with the window.
    client_->installEventFilter(this);
    setCentralWidget(client_);

    grid_ = new ChannelGrid(client_);
    recordLine_ = new RecordLine(client_);
    chartArea_ = new ChartArea(client_);
    bottomLine_ = new BottomLine(client_);
    buildHiddenControls();
    createActions();
    createMenus();
    connect(bottomLine_->statusLine(), &StatusLine::clicked, this, &MainWindow::showMessages);

    // The view keeps references to state_, the four widgets and keys_, so all of them are made
    // before it.
    view_ = new RecordView(state_, {*grid_, *recordLine_, *chartArea_, *bottomLine_}, *keys_, this);
    BottomLine& bottom = *bottomLine_;
    commands_ = new WindowCommands(
        {actions_.MenuFileOpen,
         actions_.MnuOpenServerlog,
         actions_.WriteCSVFile,
         actions_.WriteTLMFile,
         *recordLine_,
         *grid_,
         {*client_, *picture2_, *chartArea_->styleBox(), *bottom.snapshotButton(), *bottom.statusLine()},
         {state_, settings_, *view_, *list3_, *this, this},
         std::move(setup.openDialog)},
        this);
    connect(commands_, &WindowCommands::message, this, &MainWindow::showStatus);
    progress_ = new DecodeProgress(client_);
    // The file commands' progress drives the progress widget; its Cancel button and the Escape
    // shortcut below both end in cancelDecode.
    connect(&commands_->files(), &FileCommands::progress, progress_, &DecodeProgress::setProgress);
    connect(progress_, &DecodeProgress::cancelClicked, commands_, &WindowCommands::cancelDecode);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName("DecodeEscape");
    connect(escape, &QShortcut::activated, commands_, &WindowCommands::cancelDecode);
    buildChartExplorer();
    // Made after the chart explorer so that its Set Limits action can be appended to the
    // explorer's menu.
    limits_ = new LimitsCommands({state_, *view_, *this, this}, this);
    connect(limits_, &LimitsCommands::message, this, &MainWindow::showStatus);
    chartExplorer_->menu()->addSeparator();
    chartExplorer_->menu()->addAction(limits_->setLimitsAction());
    // The lambda asks limits_ each time it is called, so the live session always gets the current
    // records-out text, not a copy taken now.
    const auto recordsOutText = [this] { return limits_->recordsOutText(); };
    live_ = new LiveSession({state_, settings_, *view_, *commands_, *this, this, recordsOutText}, this);
    if (setup.connectDialog)
        live_->setConnectDialog(std::move(setup.connectDialog));
    // The session's own counts do not hold the line as a command's message does.
    connect(live_, &LiveSession::message, this, [this](const QString& text) {
        bottomLine_->statusLine()->setText(text);
        messages_.add(text);
    });
    connect(live_, &LiveSession::logGrew, this, [this] {
        if (logWindow_)
            logWindow_->catchUp();
    });
    // While a live pass runs, the file commands are told so through setPassRunning.
    connect(live_, &LiveSession::liveChanged, commands_, &WindowCommands::setPassRunning);
    // One session at a time.
    connect(live_, &LiveSession::liveChanged, actions_.MnuLiveConnect, [this](bool live) {
        // Connect is disabled and Disconnect enabled only while live; createActions starts
        // Disconnect disabled to match.
        actions_.MnuLiveConnect->setEnabled(!live);
        actions_.MnuLiveDisconnect->setEnabled(live);
    });
    connect(actions_.MnuLiveConnect, &QAction::triggered, live_, &LiveSession::connectCommand);
    connect(actions_.MnuLiveDisconnect, &QAction::triggered, live_, &LiveSession::disconnectCommand);
    overview_ = new OverviewCommands({actions_.MnuOverview, commands_->files(), *commands_, *live_, *limits_, state_,
                                      settings_, recordLine_->satelliteList(), this},
                                     this);

    // Must follow the creation of limits_ and commands_: startUp loads the limits file into
    // limits_ and gives commands_ to the FileDrop it creates.
    startUp(setup.programDirectory);
    createStationCommands(setup, FilePathBytes(SettingsFilePath(setup.programDirectory)));

    // Taken at the default layout, before any resize; eventFilter moves the bottom line down from
    // this y by the client area's extra height.
    bottomLineTop_ = bottomLine_->y();
    // Client area plus menu bar at first, or as the user left it.
    resize(minimumSizeHint());
    if (const auto remembered = ReadWindowSize(sizeFile_)) {
        // expandedTo keeps each dimension at least the hint's, e.g. a remembered 900×500 against a
        // hint of 687×660 gives 900×660.
        resize(remembered->size.expandedTo(minimumSizeHint()));
        if (remembered->maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
}

MainWindow::~MainWindow()
{
    // Decoding is stopped before the command objects it reports through are deleted.
    commands_->files().stopForGood();
    // They end before the live session and the commands they serve.
    delete openArchive_;
    delete archive_;
    delete forward_;
    delete fetch_;
    // A wait cursor still pushed by setBusy(true) is popped, so the application's override-cursor
    // stack is left balanced.
    if (busy_)
        QGuiApplication::restoreOverrideCursor();
}

void MainWindow::createActions()
{
    actions_.MenuFileOpen = makeAction(this, "MenuFileOpen", "&Open Kissfile");
    actions_.MnuOpenServerlog = makeAction(this, "MnuOpenServerlog", "Open &SatNOGS CSV");
    actions_.MnuFetchSatnogs = makeAction(this, "MnuFetchSatnogs", "&Fetch from SatNOGS DB\u2026");
    actions_.MnuFileAddToArchive = makeAction(this, "MnuFileAddToArchive", "Add to &Archive");
    actions_.MnuFileOpenArchive = makeAction(this, "MnuFileOpenArchive", "Open Arc&hive\u2026");
    actions_.MnuDecoderLog = makeAction(this, "MnuDecoderLog", "&Decoder Log");
    actions_.MnuMessages = makeAction(this, "MnuMessages", "&Messages");
    actions_.MnuFileForward = makeAction(this, "MnuFileForward", "Fo&rward This File");
    actions_.MenuFileExit = makeAction(this, "MenuFileExit", "E&xit");
    actions_.WriteCSVFile = makeAction(this, "WriteCSVFile", "Write &CSV File");
    actions_.WriteTLMFile = makeAction(this, "WriteTLMFile", "Write &TLM File");
    actions_.MnuLiveConnect = makeAction(this, "MnuLiveConnect", "&Connect to KISS Server\u2026");
    actions_.MnuLiveDisconnect = makeAction(this, "MnuLiveDisconnect", "&Disconnect");
    actions_.MnuLiveForward = makeAction(this, "MnuLiveForward", "Forward to Sat&NOGS");
    actions_.MnuOverview = makeAction(this, "MnuOverview", "O&verview");
    actions_.MnuInfo = makeAction(this, "MnuInfo", "&Info");
    // Open uses the platform's standard key, Exit Ctrl+Q and Overview Ctrl+Shift+O.
    actions_.MenuFileOpen->setShortcut(QKeySequence::Open);
    actions_.MenuFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    actions_.MnuOverview->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    actions_.MnuLiveDisconnect->setEnabled(false); // nothing to disconnect yet
    actions_.MnuLiveForward->setCheckable(true);

    // Exit ends the program at once, about box or not.
    connect(actions_.MenuFileExit, &QAction::triggered, qApp, &QCoreApplication::quit);
    connect(actions_.MnuInfo, &QAction::triggered, this, &MainWindow::showInfo);
    connect(actions_.MnuDecoderLog, &QAction::triggered, this, &MainWindow::showDecoderLog);
    connect(actions_.MnuMessages, &QAction::triggered, this, &MainWindow::showMessages);
}

void MainWindow::createMenus()
{
    // Three menus, then Overview and Info as commands directly on the menu bar; the TLM File
    // menu's object name is MnuSettings.
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("MnuFile");
    file->addActions({actions_.MenuFileOpen, actions_.MnuOpenServerlog, actions_.MnuFetchSatnogs,
                      actions_.MnuFileAddToArchive, actions_.MnuFileOpenArchive, actions_.MnuDecoderLog,
                      actions_.MnuMessages, actions_.MnuFileForward, actions_.MenuFileExit});
    QMenu* tlm = menuBar()->addMenu("&TLM File");
    tlm->setObjectName("MnuSettings");
    tlm->addActions({actions_.WriteCSVFile, actions_.WriteTLMFile});
    QMenu* live = menuBar()->addMenu("&Live");
    live->setObjectName("MnuLive");
    live->addActions({actions_.MnuLiveConnect, actions_.MnuLiveDisconnect, actions_.MnuLiveForward});
    menuBar()->addAction(actions_.MnuOverview);
    menuBar()->addAction(actions_.MnuInfo);
}

void MainWindow::startUp(const QString& programDirectory)
{
    // The store and grid are reset before settings are read, so nothing from an earlier state
    // remains.
    ResetStoreAndGrid(state_, *this);

    settings_ = ReadStartupSettings(programDirectory);
    limits_->load(FilePathText(LimitsFilePath(FilePathBytes(programDirectory))));
    bottomLine_->snapshotButton()->setVisible(settings_.screenshotButtonVisible);
    // Without MAX_RECORDS in the settings the limit is the store's full Capacity;
    // reportIgnoredBeacons words its message by the same choice.
    state_.recordLimit = settings_.maxRecords.value_or(RecordStore::Capacity);
    // The chart's horizontal axis is time when chartTimeAxis is set, otherwise the row number.
    chartArea_->chart()->setChartAxis(settings_.chartTimeAxis ? ChartAxis::Time : ChartAxis::Rows);

    QComboBox* satellites = recordLine_->satelliteList();
    for (const char* callSign : SatelliteList)
        satellites->addItem(callSign);
    satellites->setCurrentIndex(0);
    // The first call sign of SatelliteList is the starting satellite, both as the selected item
    // and as the edit text.
    satellites->setEditText(SatelliteList[0]);

    picture2_->prepare();
    new FileDrop(*this, *commands_); // owned by the window
}

void MainWindow::createStationCommands(WindowSetup& setup, const std::string& settingsFile)
{
    // fetch_ is made first because the archive commands take a reference to it; all four take
    // live_ or commands_, which the constructor has already made.
    fetch_ = new FetchCommand({actions_.MnuFetchSatnogs, this, recordLine_->satelliteList(), *commands_, messages_,
                               FilePathText(settingsFile), setup.documentsFolder, std::move(setup.fetchPause)},
                              this);
    connect(fetch_, &FetchCommand::message, this, &MainWindow::showStatus);
    forward_ = new ForwardCommands({actions_.MnuLiveForward, actions_.MnuFileForward, state_, commands_->files(),
                                    *live_, *this, messages_, settingsFile,
                                    setup.outboxFolder.empty() ? net::DefaultOutboxFolder() : setup.outboxFolder,
                                    std::move(setup.forwardTuning)},
                                   this);
    connect(forward_, &ForwardCommands::message, this, &MainWindow::showStatus);
    archive_ = new ArchiveCommands({actions_.MnuFileAddToArchive, state_, *list3_, commands_->files(), *live_, *fetch_,
                                    settingsFile, std::move(setup.defaultArchive)},
                                   this);
    connect(archive_, &ArchiveCommands::message, this, &MainWindow::showStatus);
    openArchive_ =
        new ArchiveOpenCommand({actions_.MnuFileOpenArchive, *commands_, *live_, recordLine_->satelliteList(), *this,
                                this, [this] { return archive_->archiveInForce(); }},
                               this);
    if (!setup.documentsFolder.isEmpty())
        openArchive_->setDocumentsFolder(setup.documentsFolder);
    connect(openArchive_, &ArchiveOpenCommand::message, this, &MainWindow::showStatus);
    forward_->start(); // with FORWARD = YES, what waits in the outbox goes out
}

void MainWindow::buildHiddenControls()
{
    // Working storage outside the client area, never shown.
    list3_ = new SortedPathList(client_);
    list3_->setGeometry(TwipsRect(11760, 360, 2655, 2010));
    list3_->hide();

    text5_ = new QPlainTextEdit(client_);
    text5_->setObjectName("Text5");
    text5_->setGeometry(TwipsRect(10800, 6360, 5415, 2535));
    text5_->setReadOnly(true);
    text5_->setUndoRedoEnabled(false); // a log is never undone: no copy of every insertion
    text5_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text5_->hide();

    picture2_ = new SnapshotCanvas(client_);
    // Unlike the two controls above, it is not hidden; layPicture2OverClientArea sets its canvas
    // to the whole client area.
    picture2_->setGeometry(TwipsRect(11760, 2520, 1095, 615));
}

void MainWindow::buildChartExplorer()
{
    chartExplorer_ = new ChartExplorer(*chartArea_->chart(), *bottomLine_->browser(), this);
    chartExplorer_->setObjectName("ChartExplorer");
    connect(chartExplorer_, &ChartExplorer::statusText, this, &MainWindow::showStatus);
    // Both lambdas read the current input path and satellite each time the explorer asks, not the
    // values at construction.
    chartExplorer_->setInputPath([this] { return state().CurrentInputPath; });
    chartExplorer_->setSatellite([this] { return satelliteText(); });
}

void MainWindow::layPicture2OverClientArea()
{
    picture2_->setCanvasGeometry(client_->rect());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == client_ && event->type() == QEvent::Resize) {
        // The grid and the lines keep their size; the chart takes the rest.
        const QSize extra = (client_->size() - QSize(ClientWidth, ClientHeight)).expandedTo(QSize(0, 0));
        chartArea_->setExtraSize(extra);
        bottomLine_->move(bottomLine_->x(), bottomLineTop_ + extra.height());
        layPicture2OverClientArea();
    }
    // The base class result is returned, so the resize still reaches the client area as usual.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // After minimizing or restoring, the snapshot canvas is laid over the client area again.
    if (event->type() == QEvent::WindowStateChange) // minimized or restored
        layPicture2OverClientArea();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    layPicture2OverClientArea();
    // Centring happens only on the first show; later shows keep wherever the user moved the
    // window.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A decode still running ends here; what it still reports is not shown.
    commands_->files().stopForGood();
    // The progress display is reset and the wait cursor released before the size is saved.
    progress_->setProgress({}, -1);
    setBusy(false);
    // When maximized the normal geometry's size is saved with the maximized flag, so the next
    // start restores to the unmaximized size and then maximizes again.
    WriteWindowSize(sizeFile_, {isMaximized() ? normalGeometry().size() : size(), isMaximized()});
    QMainWindow::closeEvent(event);
}

void MainWindow::openFiles(const QStringList& paths)
{
    // The singleShot with zero delay runs only once the event loop runs, after main calls exec
    // with the window shown; an empty list queues nothing.
    if (!paths.isEmpty())
        QTimer::singleShot(0, this, [this, paths] { commands_->openFiles(paths); });
}

void MainWindow::showInfo()
{
    // info_ is a QPointer, so once the box is destroyed it reads null and the next call makes a
    // new one.
    if (info_) {
        info_->raise();
        info_->activateWindow();
        return;
    }
    info_ = new AboutBox(this);
    info_->show();
}

void MainWindow::showDecoderLog()
{
    if (!logWindow_) {
        logWindow_ = new DecoderLogWindow(log_, this);
        // Deleted on close, which nulls the QPointer; an open window is reloaded instead, so it
        // shows what the log holds now.
        logWindow_->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        logWindow_->reload();
    }
    logWindow_->show();
    logWindow_->raise();
    logWindow_->activateWindow();
}

void MainWindow::showMessages()
{
    if (!messagesWindow_) {
        messagesWindow_ = new MessagesWindow(messages_, this);
        messagesWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    messagesWindow_->show();
    messagesWindow_->raise();
    messagesWindow_->activateWindow();
}

void MainWindow::logChanged()
{
    if (logWindow_)
        logWindow_->reload();
}

std::string MainWindow::satelliteText() const
{
    // toLatin1 turns characters outside Latin-1 into question marks before the text reaches the
    // decoding code.
    return recordLine_->satelliteList()->currentText().toLatin1().toStdString();
}

void MainWindow::setBrowseMaximum(int maximum)
{
    view_->setBrowseMaximum(maximum);
}

void MainWindow::appendLog(std::string_view text)
{
    log_.append(text);
}

void MainWindow::clearLog()
{
    log_.clear();
    logChanged();
}

void MainWindow::showProgress(std::string_view text)
{
    bottomLine_->counter()->setText(Latin1Text(text));
}

void MainWindow::setBusy(bool busy)
{
    // The log window is refreshed on every call with false, even when busy_ is already false.
    if (!busy)
        logChanged(); // every run ends here, also one that failed
    // Repeated calls with the same value return here, so each setOverrideCursor has exactly one
    // restoreOverrideCursor.
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void MainWindow::refreshView()
{
    logChanged();
    limits_->applyToView();
    view_->refreshAfterRun();
    // A live pass's count line ends with them already.
    if (live_->live())
        return;
    if (const QString out = limits_->recordsOutText(); !out.isEmpty())
        showStatus(bottomLine_->statusLine()->text() + out);
}

void MainWindow::reportIgnoredBeacons(int count)
{
    if (count <= 0)
        return;
    // A count of 1 gives "1 beacon ignored: ", a count of 3 gives "3 beacons ignored: ".
    const QString beacons = QString("%1 %2 ignored: ").arg(count).arg(count == 1 ? "beacon" : "beacons");
    // Without MAX_RECORDS the store's own capacity is the reason; with it, e.g. a limit of 500
    // gives "MAX_RECORDS = 500 keeps 500 (0 keeps all)".
    if (!settings_.maxRecords) {
        showStatus(beacons + QString("the store holds %1 records").arg(RecordStore::Capacity));
        return;
    }
    const int limit = state_.recordLimit;
    // Short enough for the status line whole: the setting, and how to lift it.
    showStatus(beacons + QString("MAX_RECORDS = %1 keeps %1 (0 keeps all)").arg(limit));
}

void MainWindow::showStatus(const QString& text)
{
    bottomLine_->statusLine()->setText(text);
    messages_.add(text);
    // live_ stays null until the constructor creates it, so messages shown before then, such as
    // the chart explorer's, skip this step.
    if (live_) // the message of a command holds the line a while
        live_->statusShownByOthers();
}

void MainWindow::showMessage(std::string_view text)
{
    // exec makes the box modal: the call returns only after OK is pressed or the box is closed.
    QMessageBox box(QMessageBox::NoIcon, ProgramTitle, Latin1Text(text), QMessageBox::Ok, this);
    box.exec();
}

void MainWindow::writeCatalogueToGrid()
{
    grid_->writeCatalogue();
}

} // namespace mardo

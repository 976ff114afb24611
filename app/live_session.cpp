#include "live_session.h"

#include "decoder_log_window.h"
#include "file_path_text.h"
#include "main_window.h"
#include "window_commands.h"

#include "core/file_error.h"
#include "export/kiss_recording.h"
#include "view/bottom_line.h"
#include "view/record_view.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>

namespace mardo {

namespace {

// What the socket holds for us at most: a flood waits in the kernel, so one
// handler call decodes a bounded piece and the window's own events get their turn.
constexpr qint64 ReadBufferBytes = 1 << 16;

std::uint64_t nowMilliseconds()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

// In LIVE_PATH (by default the working folder), else in the documents
// folder; a name taken in the same second gets a number.
std::unique_ptr<KissRecording> createRecording(const StartupSettings& settings, QString& failure)
{
    const QString name = LiveRecordingName(QDateTime::currentDateTimeUtc());
    const QStringList folders{settings.livePath.empty() ? QDir::currentPath() : FilePathText(settings.livePath),
                              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
    for (const QString& folder : folders) {
        QString path = QDir(folder).filePath(name);
        for (int copy = 2; QFileInfo::exists(path) && copy < 100; ++copy)
            path = QDir(folder).filePath(QFileInfo(name).completeBaseName() + QString("-%1.kss").arg(copy));
        try {
            return std::make_unique<KissRecording>(FilePathBytes(path));
        } catch (const FileError& error) {
            if (failure.isEmpty())
                failure = FilePathText(error.what());
        }
    }
    return nullptr;
}

} // namespace

QString LiveRecordingName(const QDateTime& utc)
{
    return "live-" + utc.toUTC().toString("yyyyMMdd-HHmmss") + ".kss";
}

std::string LiveSession::ReaderHost::satelliteText() const
{
    return window_.satelliteText();
}

void LiveSession::ReaderHost::appendLog(std::string_view text)
{
    window_.appendLog(text);
}

LiveSession::LiveSession(MainWindow& window)
    : QObject(&window), window_(window), dialog_(std::make_unique<QtConnectDialog>()), host_(window)
{
    setObjectName("LiveSession");
    socket_.setReadBufferSize(ReadBufferBytes);
    retryTimer_.setSingleShot(true);
    connectTimer_.setSingleShot(true);
    connectTimer_.setInterval(DefaultConnectTimeout);
    refreshTimer_.setInterval(1000 / RefreshesPerSecond);
    connect(&socket_, &QTcpSocket::connected, this, &LiveSession::onConnected);
    connect(&socket_, &QTcpSocket::readyRead, this, &LiveSession::bytesArrived);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &LiveSession::failed);
    connect(&retryTimer_, &QTimer::timeout, this, &LiveSession::connectNow);
    connect(&connectTimer_, &QTimer::timeout, this, &LiveSession::noAnswer);
    connect(&refreshTimer_, &QTimer::timeout, this, &LiveSession::refresh);
    WindowCommands& commands = window.commands();
    connect(&commands, &WindowCommands::commandFinished, this, &LiveSession::commandFinished);
    commands.setPassRunning([this] { return live(); });
    connect(&commands, &WindowCommands::fileOpening, this, [this] {
        if (live())
            stop("disconnected from " + address_.text() + " to open a file");
    });
}

LiveSession::~LiveSession()
{
    socket_.disconnect(this);
    try {
        if (recording_)
            recording_->close();
    } catch (const FileError&) {
        // the program is ending: nobody is left to tell
    }
}

void LiveSession::setConnectDialog(std::unique_ptr<ConnectDialog> dialog)
{
    dialog_ = std::move(dialog);
}

void LiveSession::setConnectTimeout(std::chrono::milliseconds timeout)
{
    connectTimer_.setInterval(timeout);
}

void LiveSession::connectCommand()
{
    if (window_.commands().commandRunning())
        return;
    const KissServerAddress proposal = ParseKissServer(window_.settings().kissServer)
                                           .value_or(KissServerAddress{"127.0.0.1", 8001});
    if (const auto address = dialog_->ask(&window_, live() ? address_ : proposal))
        start(*address);
}

void LiveSession::disconnectCommand()
{
    if (!live())
        return;
    if (stop({}))
        window_.showStatus("disconnected from " + address_.text() + ": " + countsText());
}

void LiveSession::start(const KissServerAddress& address)
{
    if (live())
        stop({});
    QString failure;
    recording_ = createRecording(window_.settings(), failure);
    if (!recording_) {
        window_.showStatus(failure);
        return;
    }
    address_ = address;
    TelemetryState& state = window_.state();
    ResetStoreAndGrid(state, window_);
    window_.view().clearValueBoxes();
    window_.clearLog();
    state.beginFile();
    state.dropOldestWhenFull = true;
    window_.commands().files().takeGrowingKissLog(recording_->path());
    window_.refreshView();
    reader_.emplace(state, host_, recording_.get());
    pauseSeconds_ = 1;
    everConnected_ = false;
    droppedAtRefresh_ = 0;
    frames_ = 0;
    connectNow();
    refreshTimer_.start();
}

bool LiveSession::stop(const QString& status)
{
    retryTimer_.stop();
    connectTimer_.stop();
    refreshTimer_.stop();
    if (connected()) // what is already here belongs to the recording
        if (const QByteArray bytes = socket_.readAll(); !bytes.isEmpty())
            waiting_.push_back({bytes, nowMilliseconds(), false});
    abortQuietly();
    QString shown = status;
    for (; !waiting_.empty(); waiting_.pop_front())
        if (!feed(waiting_.front())) {
            shown = writeFailure_;
            break;
        }
    waiting_.clear();
    changed_ = true;
    refresh();
    try {
        recording_->close();
    } catch (const FileError& error) {
        shown = FilePathText(error.what());
    }
    reader_.reset();
    recording_.reset();
    window_.state().dropOldestWhenFull = false;
    window_.showStatus(shown);
    return shown == status;
}

void LiveSession::connectNow()
{
    window_.showStatus("connecting to " + address_.text());
    abortQuietly();
    // A peer that drops our packets would leave us waiting minutes for the
    // system's own timeout. Started first: a failure at once stops it.
    connectTimer_.start();
    socket_.connectToHost(address_.host, static_cast<quint16>(address_.port));
}

void LiveSession::abortQuietly()
{
    const QSignalBlocker quiet(&socket_); // an abort is no failure to retry
    socket_.abort();
}

void LiveSession::onConnected()
{
    if (everConnected_) {
        // Bytes of the old connection may still wait: the cut comes after them.
        if (waiting_.empty())
            reader_->reconnected();
        else
            waiting_.push_back({{}, 0, true});
    }
    connectTimer_.stop(); // from here on, silence is a quiet sky
    everConnected_ = true;
    pauseSeconds_ = 1;
    window_.showStatus(statusText());
}

void LiveSession::bytesArrived()
{
    const QByteArray bytes = socket_.readAll();
    if (bytes.isEmpty() || !recording_)
        return;
    const std::uint64_t arrival = nowMilliseconds();
    // A decode run lets events through: what arrives then waits for its end,
    // so the records stay in order and none comes twice.
    if (window_.commands().commandRunning() || !waiting_.empty())
        waiting_.push_back({bytes, arrival, false});
    else if (!feed({bytes, arrival, false}))
        stop(writeFailure_);
}

void LiveSession::failed(QAbstractSocket::SocketError error)
{
    if (!recording_ || retryTimer_.isActive())
        return;
    bytesArrived(); // the last bytes before a close
    if (!live())
        return;
    if (error == QAbstractSocket::ConnectionRefusedError)
        retryLater("connection refused");
    else if (error == QAbstractSocket::RemoteHostClosedError)
        retryLater("connection lost");
    else
        retryLater("could not connect to " + address_.text() + ": " + socket_.errorString());
}

void LiveSession::noAnswer()
{
    const double seconds = static_cast<double>(connectTimer_.interval()) / 1000;
    retryLater("could not connect to " + address_.text() + ": no answer in " + QString::number(seconds) + " s");
}

void LiveSession::retryLater(const QString& reason)
{
    connectTimer_.stop();
    abortQuietly();
    window_.showStatus(reason + QString(", trying again in %1 s").arg(pauseSeconds_));
    retryTimer_.start(pauseSeconds_ * 1000);
    pauseSeconds_ = std::min(pauseSeconds_ * 2, LongestPauseSeconds);
}

bool LiveSession::feed(const Piece& piece)
{
    if (piece.newConnection) {
        reader_->reconnected();
        return true;
    }
    try {
        reader_->feed(piece.bytes.constData(), static_cast<std::size_t>(piece.bytes.size()),
                      piece.arrivalMilliseconds);
        frames_ = reader_->counts().frames;
        changed_ = true;
        return true;
    } catch (const FileError& error) {
        // Without its recording a session would show what nobody can reopen.
        writeFailure_ = FilePathText(error.what());
        return false;
    }
}

void LiveSession::commandFinished()
{
    if (!live())
        return;
    // A satellite change has decoded the recording for the new call sign;
    // the frames from here on are decoded for it too.
    reader_->setSatellite(window_.satelliteText());
    droppedAtRefresh_ = window_.state().droppedRecords;
    for (; !waiting_.empty(); waiting_.pop_front())
        if (!feed(waiting_.front())) {
            waiting_.pop_front(); // tried once: not again on the way out
            stop(writeFailure_);
            return;
        }
    changed_ = true;
}

void LiveSession::refresh()
{
    if (window_.commands().commandRunning())
        return;
    if (DecoderLogWindow* log = window_.decoderLogWindow())
        log->catchUp();
    if (!changed_)
        return;
    changed_ = false;
    const TelemetryState& state = window_.state();
    QScrollBar* browser = window_.bottomLine()->browser();
    // On the last record the view follows the newest one; elsewhere it keeps
    // the record the user looks at, which moves down as older ones leave.
    const bool onLast = browser->value() >= browser->maximum();
    const long long dropped = state.droppedRecords - droppedAtRefresh_;
    droppedAtRefresh_ = state.droppedRecords;
    window_.view().setBrowseMaximum(state.RecordCount);
    {
        const QSignalBlocker quiet(browser); // the chart below shows the record once
        browser->setValue(onLast ? state.RecordCount
                                 : static_cast<int>(std::max<long long>(1, browser->value() - dropped)));
    }
    window_.view().recordsChanged(); // a full store changes them at the same count
    window_.view().redrawChart();
    if (connected())
        window_.showStatus(statusText());
}

QString LiveSession::statusText() const
{
    return "connected to " + address_.text() + ": " + countsText();
}

QString LiveSession::countsText() const
{
    const TelemetryState& state = window_.state();
    const long long frames = frames_;
    const long long beacons = state.RecordCount + state.droppedRecords;
    QString text = QString("%1 %2, %3 %4 of %5")
                       .arg(frames)
                       .arg(frames == 1 ? "frame" : "frames")
                       .arg(beacons)
                       .arg(beacons == 1 ? "beacon" : "beacons")
                       .arg(QString::fromLatin1(window_.satelliteText()));
    if (state.droppedRecords > 0)
        text += QString(", the window shows the newest %1 (the recording keeps all)").arg(state.RecordCount);
    return text;
}

} // namespace mardo

#include "live_session.h"

#include "core/wall_clock.h"

#include "file_path_text.h"
#include "settings_file.h"
#include "window_commands.h"

#include "core/file_error.h"
#include "export/kiss_recording.h"
#include "view/record_view.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>

namespace mardo {

namespace {

// What the socket holds for us at most: a flood waits in the kernel, so one
// handler call decodes a bounded piece and the window's own events get their turn.
constexpr qint64 ReadBufferBytes = 1 << 16;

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

QString ShownAddress(const KissServerAddress& address)
{
    return QString::fromStdString(address.text());
}

} // namespace

QString LiveRecordingName(const QDateTime& utc)
{
    return "live-" + utc.toUTC().toString("yyyyMMdd-HHmmss") + ".kss";
}

void LiveSession::ReaderHost::appendLog(std::string_view text)
{
    window_.appendLog(text);
    passLog_.append(text);
}

void LiveSession::PassBeacons::beacon(const FrameBuffer& frame, bool layout112, const BeaconTime& time)
{
    records_.beacon(frame, layout112, time);
    if (window_.allBeacons)
        window_.allBeacons->beacon(frame, layout112, time);
}

LiveSession::LiveSession(LiveSessionParts parts, QObject* parent)
    : QObject(parent), w_(std::move(parts)), dialog_(std::make_unique<QtConnectDialog>()), host_(w_.host, passLog_),
      records_(w_.commands.files().satellites(), 0) // the shelf lets the oldest go
{
    setObjectName("LiveSession");
    readerState_.allBeacons = &beacons_;
    socket_.setReadBufferSize(ReadBufferBytes);
    retryTimer_.setSingleShot(true);
    connectTimer_.setSingleShot(true);
    connectTimer_.setInterval(DefaultConnectTimeout);
    refreshTimer_.setInterval(1000 / RefreshesPerSecond);
    statusHold_.setSingleShot(true);
    statusHold_.setInterval(StatusHold);
    connect(&statusHold_, &QTimer::timeout, this, &LiveSession::showLiveCount);
    connect(&socket_, &QTcpSocket::connected, this, &LiveSession::onConnected);
    connect(&socket_, &QTcpSocket::readyRead, this, &LiveSession::bytesArrived);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &LiveSession::failed);
    connect(&retryTimer_, &QTimer::timeout, this, &LiveSession::connectNow);
    connect(&connectTimer_, &QTimer::timeout, this, &LiveSession::noAnswer);
    connect(&refreshTimer_, &QTimer::timeout, this, &LiveSession::refresh);
    WindowCommands& commands = w_.commands;
    connect(&commands, &WindowCommands::commandStarting, this, &LiveSession::commandStarting);
    connect(&commands, &WindowCommands::commandFinished, this, &LiveSession::commandFinished);
    connect(&commands, &WindowCommands::fileOpening, this, [this] {
        if (live())
            stop("disconnected from " + ShownAddress(address_) + " to open a file");
    });
    connect(&commands.files(), &FileCommands::liveRecordsShown, this, &LiveSession::logAsRecordingDecoded);
    connect(&commands.files(), &FileCommands::inputBegins, this, [this] { passLog_.clear(); });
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

void LiveSession::setStatusHold(std::chrono::milliseconds hold)
{
    statusHold_.setInterval(hold);
}

void LiveSession::statusShownByOthers()
{
    if (live())
        statusHold_.start();
}

void LiveSession::showLiveCount()
{
    if (connected())
        emit message(statusText());
}

void LiveSession::statusAdditionChanged()
{
    if (!statusHold_.isActive())
        showLiveCount();
}

void LiveSession::connectCommand()
{
    // One session at a time: the menu offers Connect only without one.
    if (w_.commands.commandRunning() || live())
        return;
    const KissServerAddress proposal =
        ParseKissServer(w_.settings.kissServer).value_or(KissServerAddress{"127.0.0.1", 8001});
    if (const auto address = dialog_->ask(w_.dialogParent, proposal))
        start(*address);
}

void LiveSession::disconnectCommand()
{
    if (!live())
        return;
    const QString status =
        everConnected_ ? countLine("disconnected", " from ") : "stopped trying to connect to " + ShownAddress(address_);
    stop(status);
}

void LiveSession::start(const KissServerAddress& address)
{
    if (live())
        stop({});
    address_ = address;
    active_ = true;
    emit liveChanged(true);
    pauses_ = ReconnectPauses{};
    everConnected_ = false;
    droppedAtRefresh_ = 0;
    frames_ = 0;
    connectNow();
    refreshTimer_.start();
}

void LiveSession::beginPass()
{
    // What was shown stays until a server answers: a refused attempt keeps it.
    TelemetryState& state = w_.state;
    state.dropOldestWhenFull = true;
    if (keepShownRecords_ && keepShownRecords_()) { // the pass joins them
        passLog_.clear();
        records_.beginFile();
        return;
    }
    ResetStoreAndGrid(state, w_.host);
    w_.view.clearValueBoxes();
    w_.host.clearLog();
    passLog_.clear();
    w_.commands.files().beginLivePass();
    records_.beginFile();
    state.CurrentInputPath.clear(); // until the recording is made
    w_.host.refreshView();
}

bool LiveSession::stop(const QString& status)
{
    retryTimer_.stop();
    connectTimer_.stop();
    refreshTimer_.stop();
    QString shown = status;
    if (connected()) // what is already here belongs to the recording
        if (const QByteArray bytes = socket_.readAll(); !bytes.isEmpty() && (recording_ || makeRecording(shown)))
            waiting_.push_back({bytes, static_cast<std::uint64_t>(WallClockMs()), false});
    abortQuietly();
    statusHold_.stop();
    for (; !waiting_.empty(); waiting_.pop_front())
        if (!feed(waiting_.front())) {
            shown = writeFailure_;
            break;
        }
    waiting_.clear();
    changed_ = true;
    refresh();
    try {
        if (recording_) {
            recordingFends_ = recording_->fends();
            recording_->close();
        }
    } catch (const FileError& error) {
        shown = FilePathText(error.what());
    }
    reader_.reset();
    recording_.reset();
    active_ = false;
    w_.state.dropOldestWhenFull = false;
    emit message(shown);
    emit liveChanged(false);
    return shown == status;
}

bool LiveSession::makeRecording(QString& failure)
{
    recording_ = createRecording(w_.settings, failure);
    if (!recording_)
        return false;
    w_.commands.files().takeGrowingKissLog(recording_->path());
    tee_.emplace(recording_.get(), frameTap_);
    reader_.emplace(readerState_, host_, &*tee_);
    return true;
}

bool LiveSession::haveRecording()
{
    QString failure;
    if (recording_ || makeRecording(failure))
        return true;
    waiting_.clear(); // nowhere to keep them
    stop(failure);
    return false;
}

void LiveSession::connectNow()
{
    emit message("connecting to " + ShownAddress(address_));
    abortQuietly();
    // A peer that drops our packets would leave us waiting minutes for the
    // system's own timeout. Started first: a failure at once stops it.
    connectTimer_.start();
    socket_.connectToHost(QString::fromStdString(address_.host), static_cast<quint16>(address_.port));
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
    if (!everConnected_)
        beginPass();
    everConnected_ = true;
    emit message(statusText());
}

void LiveSession::bytesArrived()
{
    const QByteArray bytes = socket_.readAll();
    if (bytes.isEmpty() || !live() || !haveRecording())
        return;
    const std::uint64_t arrival = static_cast<std::uint64_t>(WallClockMs());
    // A decode run lets events through: what arrives then waits for its end,
    // so the records stay in order and none comes twice.
    if (w_.commands.commandRunning() || !waiting_.empty())
        waiting_.push_back({bytes, arrival, false});
    else if (!feed({bytes, arrival, false}))
        stop(writeFailure_);
}

void LiveSession::failed(QAbstractSocket::SocketError error)
{
    if (!live() || retryTimer_.isActive())
        return;
    bytesArrived(); // the last bytes before a close
    if (!live())
        return;
    if (error == QAbstractSocket::ConnectionRefusedError)
        retryLater("connection refused");
    else if (error == QAbstractSocket::RemoteHostClosedError)
        retryLater("connection lost");
    else
        retryLater("could not connect to " + ShownAddress(address_) + ": " + socket_.errorString());
}

void LiveSession::noAnswer()
{
    const double seconds = static_cast<double>(connectTimer_.interval()) / 1000;
    retryLater("could not connect to " + ShownAddress(address_) + ": no answer in " + QString::number(seconds) + " s");
}

void LiveSession::retryLater(const QString& reason)
{
    connectTimer_.stop();
    abortQuietly();
    const std::chrono::seconds pause = pauses_.next();
    emit message(reason + QString(", trying again in %1 s").arg(pause.count()));
    retryTimer_.start(pause.count() * pauseUnit_);
}

bool LiveSession::feed(const Piece& piece)
{
    if (piece.newConnection) {
        reader_->reconnected();
        return true;
    }
    try {
        reader_->feed(piece.bytes.constData(), static_cast<std::size_t>(piece.bytes.size()), piece.arrivalMilliseconds);
        w_.commands.files().liveRecords(records_.takeBatches());
        const long long frames = reader_->counts().frames;
        if (frames > frames_) // the server works: a later failure starts the pauses again
            pauses_.frameReceived();
        frames_ = frames;
        changed_ = true;
        return true;
    } catch (const FileError& error) {
        // Without its recording a session would show what nobody can reopen.
        writeFailure_ = FilePathText(error.what());
        return false;
    }
}

void LiveSession::commandStarting()
{
    followAfterCommand_ = live() && w_.view.onNewest();
    // The next command ends the hold: its own message holds the line
    // anew, and without one the live count returns once it is over.
    statusHold_.stop();
}

void LiveSession::commandFinished()
{
    if (!live())
        return;
    // Whoever watched the newest record goes on watching it.
    followNext_ = followAfterCommand_;
    if (!reader_)
        return;
    // A satellite change shows another satellite's records.
    droppedAtRefresh_ = w_.state.droppedRecords;
    for (; !waiting_.empty(); waiting_.pop_front())
        if (!feed(waiting_.front())) {
            waiting_.pop_front(); // tried once: not again on the way out
            stop(writeFailure_);
            return;
        }
    changed_ = true;
}

void LiveSession::logAsRecordingDecoded()
{
    const std::uint64_t fends = recording_ ? recording_->fends() : recordingFends_;
    w_.host.clearLog();
    w_.host.appendLog("kiss frames: " + std::to_string(fends) + "\r\n");
    w_.host.appendLog(passLog_.text());
}

void LiveSession::refresh()
{
    if (w_.commands.commandRunning())
        return;
    emit logGrew();
    if (!changed_ && !followNext_)
        return;
    changed_ = false;
    const long long dropped = w_.state.droppedRecords - droppedAtRefresh_;
    droppedAtRefresh_ = w_.state.droppedRecords;
    w_.view.recordsArrived(dropped, followNext_);
    followNext_ = false;
    if (!statusHold_.isActive())
        showLiveCount();
    emit refreshed();
}

QString LiveSession::statusText() const
{
    return countLine("connected", " to ") + (statusAddition_ ? statusAddition_() : QString());
}

QString LiveSession::countLine(const QString& state, const QString& preposition) const
{
    const QString out = w_.recordsOutText ? w_.recordsOutText() : QString();
    // "connecting to" has named the address: the records out of limits take
    // its room, so that the status line shows them whole.
    const QString head = out.isEmpty() ? state + preposition + ShownAddress(address_) : state;
    return head + ": " + countsText() + out;
}

QString LiveSession::countsText() const
{
    const TelemetryState& state = w_.state;
    const long long frames = frames_;
    const long long beacons = state.RecordCount + state.droppedRecords;
    QString text = QString("%1 %2, %3 %4 of %5")
                       .arg(frames)
                       .arg(frames == 1 ? "frame" : "frames")
                       .arg(beacons)
                       .arg(beacons == 1 ? "beacon" : "beacons")
                       .arg(QString::fromLatin1(w_.host.satelliteText()));
    if (state.droppedRecords > 0)
        text += QString(", %1 shown").arg(state.RecordCount); // the newest; the recording keeps all
    return text;
}

} // namespace mardo

#pragma once

#include "connect_dialog.h"
#include "decoder_log.h"
#include "frame_tee.h"
#include "satellite_records_tap.h"

#include "core/decoder_host.h"
#include "sources/kiss_server.h"
#include "sources/kiss_stream_reader.h"

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QDateTime;
class QWidget;

namespace mardo {

class KissRecording;
class RecordView;
class WindowCommands;
struct StartupSettings;
struct TelemetryState;

// What a live session works with: the records and their view, the commands
// it must not run into, and the window as decoder host (satellite, log, view
// after a reset).
struct LiveSessionParts {
    TelemetryState& state;
    const StartupSettings& settings;
    RecordView& view;
    WindowCommands& commands;
    DecoderHost& host;
    QWidget* dialogParent = nullptr;
    // ", 12 records out of limits (3 red)" for the records shown, empty
    // without a limits file: the live count ends with it, in the room of
    // the address.
    std::function<QString()> recordsOutText;
};

// Live reception in the window: "Connect to KISS Server…" and "Disconnect".
// Frames are decoded as they arrive into the records of every satellite of
// the list (the shelf a file's decode fills, so a satellite change shows
// them without reading anything again) and kept in a recording
// (live-YYYYMMDD-HHMMSS.kss, made when the first byte arrives), which is the
// input while live. The view and an open Decoder Log are
// brought up to date at most RefreshesPerSecond times a second; the view
// follows the newest record only when the user is on the last one, also
// across a command that decodes the recording again. A full store lets its
// oldest record go. The live count in the status line (ending with the
// records out of limits when a limits file is in force) gives way to the
// message of a user's command for StatusHold, or until the next command.
// A refused or dropped connection, or an attempt not answered within the
// connect timeout, is tried again after 1, 2, 4 … 30 s until Disconnect (the
// pauses start again from 1 s once a connection has brought a whole frame); a
// connection once made is never cut for being quiet. Nothing here blocks:
// bytes that arrive while a command runs (a decode, say) wait, in order,
// until it is over.
class LiveSession : public QObject {
    Q_OBJECT
public:
    static constexpr int RefreshesPerSecond = 5;
    static constexpr std::chrono::milliseconds StatusHold{5'000};

    LiveSession(LiveSessionParts parts, QObject* parent);
    ~LiveSession() override;

    // The dialog of the Connect command; Qt's own unless replaced.
    void setConnectDialog(std::unique_ptr<ConnectDialog> dialog);
    // How long an attempt may go unanswered before it is given up.
    void setConnectTimeout(std::chrono::milliseconds timeout);
    // How long a command's message keeps the live count off the status line.
    void setStatusHold(std::chrono::milliseconds hold);
    // How long "1 s" of a pause between attempts really lasts (a second
    // unless a test shortens it); the status line still counts seconds.
    void setPauseUnit(std::chrono::milliseconds unit) { pauseUnit_ = unit; }
    // How often the view catches up with what arrived (a fifth of a second
    // unless a test shortens it).
    void setRefreshInterval(std::chrono::milliseconds interval) { refreshTimer_.setInterval(interval); }
    // Someone else wrote the status line (a command's message).
    void statusShownByOthers();

    // "Connect to KISS Server…": asks for the server, then connects.
    void connectCommand();
    // An empty view and the connection to address; the recording follows
    // with the first byte.
    void start(const KissServerAddress& address);
    // "Disconnect": ends the session; the recording stays the input.
    void disconnectCommand();

    // Connected or trying to connect.
    bool live() const { return active_; }
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    // Seconds until the next attempt, while one waits.
    int pauseSeconds() const { return static_cast<int>(pauses_.upcoming().count()); }
    const KissServerAddress& address() const { return address_; }
    // Frames received in this session, decoded or waiting for a command to end.
    long long framesReceived() const { return frames_; }

    // Sees every frame after the recording, from the next session on (forwarding).
    void setFrameTap(KissFrameObserver* tap) { frameTap_ = tap; }
    KissFrameObserver* frameTap() const { return frameTap_; }
    // Asked as a pass begins: true keeps the records shown, the pass's
    // records after them (an archive's range shown).
    void setKeepShownRecords(std::function<bool()> keep) { keepShownRecords_ = std::move(keep); }
    // Added to the status line while connected; asked at each refresh.
    void setStatusAddition(std::function<QString()> addition) { statusAddition_ = std::move(addition); }
    // The addition changed: shown at once during a pass, unless another message holds the line.
    void statusAdditionChanged();

signals:
    // A session began or ended.
    void liveChanged(bool live);
    // The view has been brought up to date with what arrived.
    void refreshed();
    // For the status line: the session's state and counts.
    void message(const QString& text);
    // The decoder log grew (an open Decoder Log catches up).
    void logGrew();

private:
    // The reader's host: the window's log, and the pass's own copy of it;
    // the reader decodes no satellite itself (the records tap does them
    // all), and the view is brought up to date by the refresh timer.
    class ReaderHost : public DecoderHost {
    public:
        ReaderHost(DecoderHost& window, DecoderLog& passLog) : window_(window), passLog_(passLog) {}
        std::string satelliteText() const override { return std::string(NoCallSign); }
        void appendLog(std::string_view text) override;

    private:
        DecoderHost& window_;
        DecoderLog& passLog_;
    };

    // Every beacon to the records of every satellite, and to whoever the
    // window has listening (the Overview).
    class PassBeacons : public BeaconTap {
    public:
        PassBeacons(SatelliteRecordsTap& records, TelemetryState& window) : records_(records), window_(window) {}
        void beacon(const FrameBuffer& frame, bool layout112, const BeaconTime& time) override;

    private:
        SatelliteRecordsTap& records_;
        TelemetryState& window_;
    };

    // Bytes as they arrived, or the start of a new connection.
    struct Piece {
        QByteArray bytes;
        std::uint64_t arrivalMilliseconds = 0;
        bool newConnection = false;
    };

    // Ends the session with status on the status line; false when the
    // recording failed at the end and the line says that instead.
    bool stop(const QString& status);
    // The recording and its reader, made with the first bytes; false when
    // the recording could not be made and the session has ended.
    bool haveRecording();
    // False with the reason in failure.
    bool makeRecording(QString& failure);
    void commandStarting();
    void showLiveCount();
    void connectNow();
    // The first connection of a session: the view and store start empty.
    void beginPass();
    void abortQuietly();
    void onConnected();
    void bytesArrived();
    void failed(QAbstractSocket::SocketError error);
    void noAnswer();
    // Drops the attempt or connection and tries again after the next pause.
    void retryLater(const QString& reason);
    // False when the recording failed; writeFailure_ says why.
    bool feed(const Piece& piece);
    // After a command: the satellite it may have changed, then what waited.
    void commandFinished();
    // The Decoder Log as a decode of the recording gives it: the count of
    // its FEND bytes, then the lines of its frames.
    void logAsRecordingDecoded();
    void refresh();
    QString statusText() const;
    // "connected to HOST:PORT: " and the counts; with a limits file in force
    // "connected: " and the counts, ending with the records out of limits.
    QString countLine(const QString& state, const QString& preposition) const;
    QString countsText() const;

    LiveSessionParts w_;
    std::unique_ptr<ConnectDialog> dialog_;
    DecoderLog passLog_; // the lines of this pass's frames
    std::uint64_t recordingFends_ = 0;
    ReaderHost host_;
    SatelliteRecordsTap records_;
    PassBeacons beacons_{records_, w_.state};
    TelemetryState readerState_; // the reader's own: it keeps no record in it
    QTcpSocket socket_;
    QTimer retryTimer_;
    QTimer connectTimer_;
    QTimer refreshTimer_;
    QTimer statusHold_;
    KissServerAddress address_;
    std::unique_ptr<KissRecording> recording_;
    std::optional<KissStreamReader> reader_;
    std::deque<Piece> waiting_;
    QString writeFailure_;
    ReconnectPauses pauses_;
    std::chrono::milliseconds pauseUnit_{1'000};
    bool active_ = false;
    bool followAfterCommand_ = false; // on the newest record when a command began
    bool followNext_ = false;
    bool everConnected_ = false;
    long long frames_ = 0;
    bool changed_ = false;           // records or counts since the last refresh
    long long droppedAtRefresh_ = 0; // records dropped when the view was last brought up to date
    KissFrameObserver* frameTap_ = nullptr;
    std::optional<FrameTee> tee_;
    std::function<QString()> statusAddition_;
    std::function<bool()> keepShownRecords_;
};

// "live-YYYYMMDD-HHMMSS.kss" for a connection at utc.
QString LiveRecordingName(const QDateTime& utc);

} // namespace mardo

#pragma once

#include "net/cancellable_wait.h"
#include "net/forwarding.h"
#include "net/mardo_beacons.h"
#include "sources/kiss_stream_reader.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class QAction;

namespace mardo {

class DecoderHost;
class FileCommands;
class LiveSession;
class MessageLog;
struct TelemetryState;

// What forwarding works with: its two menu items, the input of the last run
// and the reader that decoded it, live reception, the decoder log, and
// where it reads and writes.
struct ForwardParts {
    QAction* forwardToSatnogs;   // Live > "Forward to SatNOGS", checkable
    QAction* forwardThisFile;    // File > "Forward This File"
    const TelemetryState& state; // CurrentInputPath
    const FileCommands& files;   // the reader of the last run
    LiveSession& live;
    DecoderHost& log;           // what the beacon selector says
    const MessageLog& messages; // what the status line says now
    std::string settingsFile;   // conf.ini, which FORWARD is written into
    std::string outboxFolder;
    net::ForwardTuning tuning;
};

// Forwarding to SatNOGS DB from the window: "Forward to SatNOGS" (checkable,
// Live menu, remembered as FORWARD in conf.ini) sends every MARDO beacon of
// live reception, and what the outbox held, while it is on; "Forward This
// File" (File menu) sends the beacons of the input of the last run. Both say
// what conf.ini lacks instead of sending. Sending, and reading the file,
// run on threads of their own: nothing here waits for the network or the
// disk. Ends before the window it serves.
class ForwardCommands : public QObject, public KissFrameObserver {
    Q_OBJECT
public:
    ForwardCommands(ForwardParts parts, QObject* parent);
    ~ForwardCommands() override;

    QAction* forwardToSatnogs() const { return forwardToSatnogs_; }
    QAction* forwardThisFile() const { return forwardThisFile_; }

    // At the start of the window: with FORWARD = YES, forwarding is on and
    // what the outbox holds goes out.
    void start();
    bool forwarding() const { return live_ != nullptr; }
    // While forwarding is on.
    net::ForwardCounts liveCounts() const;
    // Until its outcome is shown.
    bool fileRunning() const { return fileRun_.joinable(); }

    void frameArrived(std::string_view frame, std::uint64_t arrivalMilliseconds) override;

signals:
    // For the status line: what conf.ini lacks, the counts, the end of a run.
    void message(const QString& text);
    // Live forwarding's counts or state changed: "forwarded 5, 0 waiting, 0
    // refused by the server", or "SatNOGS DB does not answer; 4 waiting,
    // next try in 8 s".
    void liveForwardingChanged(const QString& text);

private:
    void toggled(bool on);
    // On at start-up or from the menu, with conf.ini as read for it.
    void turnOn(net::ForwardSettings settings);
    void forwardFile();
    // Empty when forwarding can go ahead with these settings, else the status text.
    QString missingFor(const net::ForwardSettings& settings) const;
    bool startLive(net::ForwardSettings settings);
    void stopLive();
    void remember(bool on);
    void fileRunEnded(const QString& said);
    void joinFileRun();
    // Frames were queued by a file run: live forwarding sends them with its next try.
    void lookAtOutbox();
    // On the GUI thread, after the forwarder said its state changed.
    void liveStateChanged();
    void showLiveText(const QString& text);
    QString liveAddition() const;

    const TelemetryState& state_;
    const FileCommands& files_;
    LiveSession& session_;
    DecoderHost& log_;
    const MessageLog& messages_;
    std::string settingsFile_;
    std::string outboxFolder_;
    net::ForwardTuning tuning_;
    QAction* forwardToSatnogs_ = nullptr;
    QAction* forwardThisFile_ = nullptr;

    // Live forwarding; the settings stay put while the forwarder reads them.
    std::unique_ptr<net::ForwardSettings> liveSettings_;
    std::unique_ptr<net::BeaconSelector> selector_;
    std::unique_ptr<net::LiveForwarder> live_;
    QString liveText_; // the state as last said
    std::atomic<bool> changePosted_{false};

    // The run of "Forward This File".
    std::unique_ptr<net::ForwardSettings> fileSettings_;
    std::thread fileRun_;
    std::atomic<bool> closing_{false};
    net::CancellableWait closingWait_; // the pauses between attempts, cut short on closing
};

} // namespace mardo

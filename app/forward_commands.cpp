/*
 * ForwardCommands ties the two forwarding menu items to a live forwarder and to a one-off file
 * run. Start-up and the menu toggle both go through turnOn, which checks conf.ini with missingFor
 * and then has startLive build the settings, the beacon selector and the forwarder, in that order.
 * Frames from live reception come in through frameArrived, pass the selector and are offered to
 * the forwarder. The forwarder's state changes are posted to the GUI thread and shown either after
 * the live status counts or as a message. "Forward This File" runs on its own thread, and its end
 * is posted back to fileRunEnded, which joins that thread.
 */
#include "forward_commands.h"

#include "core/wall_clock.h"
#include "file_path_text.h"

#include "file_commands.h"
#include "live_session.h"
#include "message_log.h"

#include "core/decoder_host.h"
#include "core/telemetry_state.h"
#include "net/beacon_files.h"
#include "net/forward_settings.h"

#include <QAction>
#include <QMetaObject>

#include <chrono>

namespace mardo {

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

ForwardCommands::ForwardCommands(ForwardParts parts, QObject* parent)
    : QObject(parent), state_(parts.state), files_(parts.files), session_(parts.live), log_(parts.log),
      messages_(parts.messages), settingsFile_(std::move(parts.settingsFile)),
      outboxFolder_(std::move(parts.outboxFolder)), tuning_(std::move(parts.tuning)),
      forwardToSatnogs_(parts.forwardToSatnogs), forwardThisFile_(parts.forwardThisFile)
{
    setObjectName("ForwardCommands");
    connect(forwardToSatnogs_, &QAction::triggered, this, &ForwardCommands::toggled);
    connect(forwardThisFile_, &QAction::triggered, this, &ForwardCommands::forwardFile);

    // From here on, frames of live reception reach frameArrived, and the live status line asks
    // liveAddition for its tail.
    session_.setFrameTap(this);
    session_.setStatusAddition([this] { return liveAddition(); });
    connect(this, &ForwardCommands::liveForwardingChanged, this, &ForwardCommands::showLiveText);
}

ForwardCommands::~ForwardCommands()
{
    // closing_ goes first: the file run's HTTP cancel check then returns true and its pauses end
    // early, so the join below does not sit through retries. The tap is removed before the
    // forwarder goes.
    closing_ = true;
    closingWait_.cancel();
    session_.setFrameTap(nullptr);
    session_.setStatusAddition({});
    joinFileRun();
    stopLive();
}

void ForwardCommands::start()
{
    // conf.ini is read once per command: as it is at that moment.
    net::ForwardSettings settings = net::ReadForwardSettings(settingsFile_);
    if (settings.forward)
        turnOn(std::move(settings));
}

QString ForwardCommands::missingFor(const net::ForwardSettings& settings) const
{
    // A text naming conf.ini gets this window's settings path in its place.
    if (const std::string missing = net::MissingForForwarding(settings); !missing.empty())
        // The conf.ini that was read, by its path: there may be several.
        return "cannot forward: " + text(missing).replace("conf.ini", FilePathText(settingsFile_));
    return {};
}

void ForwardCommands::toggled(bool on)
{
    if (!on) {
        stopLive();
        forwardToSatnogs_->setChecked(false);
        remember(false);
        return;
    }
    turnOn(net::ReadForwardSettings(settingsFile_));
}

void ForwardCommands::turnOn(net::ForwardSettings settings)
{
    if (const QString missing = missingFor(settings); !missing.isEmpty()) {
        forwardToSatnogs_->setChecked(false);
        emit message(missing);
        return;
    }
    // The item stays checked only if the forwarder started, and FORWARD = YES is written only
    // then, so a failed start leaves conf.ini as it was.
    forwardToSatnogs_->setChecked(startLive(std::move(settings)));
    if (forwardToSatnogs_->isChecked())
        remember(true);
}

bool ForwardCommands::startLive(net::ForwardSettings settings)
{
    // Already forwarding: the settings just read are dropped and the running forwarder keeps its
    // own.
    if (live_)
        return true;
    // Held on the heap so its address stays put, because the selector and the forwarder both refer
    // to it.
    liveSettings_ = std::make_unique<net::ForwardSettings>(std::move(settings));
    net::ForwardTuning tuning = tuning_;
    // Said on the forwarder's threads; one call waits on the GUI thread at a time.
    tuning.changed = [this] {
        // Only the first change since the last liveStateChanged posts a call, and later changes
        // fold into that one call.
        if (!changePosted_.exchange(true))
            QMetaObject::invokeMethod(
                this, [this] { liveStateChanged(); }, Qt::QueuedConnection);
    };
    // Said once per session of forwarding, into the decoder log that live
    // reception writes (the status line is taken by its counts).
    selector_ = std::make_unique<net::BeaconSelector>(
        *liveSettings_, [this](const std::string& said) { log_.appendLog(said + "\r\n"); });
    try {
        live_ = std::make_unique<net::LiveForwarder>(*liveSettings_, outboxFolder_, std::move(tuning));
    } catch (const std::exception& error) {
        emit message("cannot forward: " + text(error.what()));
        // Nothing half-built is left, so forwarding() reports false and a later start begins
        // afresh.
        selector_.reset();
        liveSettings_.reset();
        return false;
    }
    liveText_ = text(net::ForwardStateText(live_->state()));
    return true;
}

void ForwardCommands::stopLive()
{
    if (live_)
        live_->stop();
    // The forwarder goes before the selector and settings it reads.
    live_.reset();
    selector_.reset();
    liveSettings_.reset();
}

void ForwardCommands::remember(bool on)
{
    try {
        net::WriteSettingsKey(settingsFile_, "FORWARD", on ? "YES" : "NO");
    } catch (const std::exception& error) {
        emit message(text(error.what()));
    }
}

net::ForwardCounts ForwardCommands::liveCounts() const
{
    return live_ ? live_->counts() : net::ForwardCounts{};
}

void ForwardCommands::frameArrived(std::string_view frame, std::uint64_t arrivalMilliseconds)
{
    // The first byte is dropped before selection; a first byte of 9 marks a peer's time stamp and
    // is not forwarded.
    if (!live_ || frame.empty() || static_cast<std::uint8_t>(frame[0]) == 9)
        return; // not forwarding, or a time stamp of the peer
    if (auto beacon = selector_->select(frame.substr(1), static_cast<std::int64_t>(arrivalMilliseconds)))
        live_->offer(std::move(*beacon));
}

QString ForwardCommands::liveAddition() const
{
    return live_ ? "; " + liveText_ : QString();
}

void ForwardCommands::liveStateChanged()
{
    // The flag is cleared before the state is read, so a change that lands after the read posts
    // again rather than being lost.
    changePosted_ = false; // a change from now on is posted again
    if (!live_)
        return;
    const QString now = text(net::ForwardStateText(live_->state()));
    if (now == liveText_)
        return;
    liveText_ = now;
    emit liveForwardingChanged(liveText_);
}

// During a pass the live status line carries the text after its counts;
// else it is a message of its own.
void ForwardCommands::showLiveText(const QString& shown)
{
    // During a pass the status line is refreshed to pick up liveAddition; otherwise the text goes
    // out as a message.
    if (session_.connected())
        session_.statusAdditionChanged();
    else
        emit message(shown);
}

void ForwardCommands::forwardFile()
{
    const std::string input = state_.CurrentInputPath;
    if (input.empty()) {
        emit message("no input file");
        return;
    }
    net::ForwardSettings settings = net::ReadForwardSettings(settingsFile_);
    if (const QString missing = missingFor(settings); !missing.isEmpty()) {
        emit message(missing);
        return;
    }
    // fileRunning stays true until fileRunEnded joins the thread, so a second click during a run
    // gets this message. The join below is then only a safeguard.
    if (fileRunning()) {
        emit message("forwarding is under way");
        return;
    }
    joinFileRun();
    // Replaced only when no thread is reading it, because the run reads it through this.
    fileSettings_ = std::make_unique<net::ForwardSettings>(std::move(settings));
    emit message("forwarding " + text(input));
    net::ForwardTuning tuning = tuning_;
    // The HTTP layer polls this, and the default pause waits on closingWait_, which the destructor
    // cancels.
    tuning.http.cancelled = [this] { return closing_.load(); };
    if (!tuning.pause)
        tuning.pause = [this](std::chrono::milliseconds pause) { closingWait_.waitFor(pause); };
    const InputFormat format = files_.lastFormat(); // the reader that decoded it
    // input, format and tuning are captured by value. fileSettings_ and outboxFolder_ are read
    // through this, which stays alive because the destructor joins the thread.
    fileRun_ = std::thread([this, input, format, tuning] {
        QString status;
        try {
            net::BeaconSelector selector(*fileSettings_, {}); // named all at once below
            net::Outbox outbox(outboxFolder_, tuning.nowMs ? tuning.nowMs() : WallClockMs());
            // Other stations' frames of an export are theirs to send.
            const net::FileQueueing queued =
                net::QueueFileBeacons(input, format, selector, fileSettings_->callsign, false, outbox);
            // Live forwarding sends them too when this run cannot.
            QMetaObject::invokeMethod(
                this, [this] { lookAtOutbox(); }, Qt::QueuedConnection);
            // The summary comes first and counts are appended to it. For example, with 3 beacons
            // not queued it gains "; 3 beacons not queued: " followed by the queue error.
            status =
                QString::fromStdString(net::ForwardSummary(net::SendWaitingFrames(outbox, *fileSettings_, tuning)));
            if (queued.notQueued > 0)
                status += QString("; %1 beacons not queued: %2")
                              .arg(queued.notQueued)
                              .arg(QString::fromStdString(queued.queueError));
            if (queued.counts.withoutTime > 0)
                status += QString("; %1 beacons not sent: no readable receive time").arg(queued.counts.withoutTime);
            if (queued.counts.otherStations > 0)
                status += QString("; %1 beacons of other stations not sent").arg(queued.counts.otherStations);
            if (!selector.notForwarded().empty())
                status += "; " + QString::fromStdString(net::NotForwardedText(selector.notForwarded()));
        } catch (const std::exception& error) {
            status = "cannot forward: " + QString::fromStdString(error.what());
        }
        // The outcome goes back to the GUI thread, where the joining happens.
        QMetaObject::invokeMethod(
            this, [this, status] { fileRunEnded(status); }, Qt::QueuedConnection);
    });
}

void ForwardCommands::fileRunEnded(const QString& said)
{
    emit message(said);
    // The thread has already posted its last call, so the join returns quickly and fileRunning
    // becomes false.
    joinFileRun();
    lookAtOutbox(); // what the run left waiting
}

void ForwardCommands::lookAtOutbox()
{
    if (live_)
        live_->lookAtOutbox();
}

void ForwardCommands::joinFileRun()
{
    if (fileRun_.joinable())
        fileRun_.join();
}

} // namespace mardo

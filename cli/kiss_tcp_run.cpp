#include "kiss_tcp_run.h"

#include "core/wall_clock.h"

#include "cli_host.h"
#include "live_forwarding.h"
#include "open_input.h"
#include "stop_signal.h"
#include "summary_line.h"
#include "tcp_connection.h"

#include "core/file_error.h"
#include "export/append_only_file.h"
#include "export/csv_export.h"
#include "export/kiss_recording.h"
#include "sources/kiss_server.h"
#include "sources/kiss_stream_reader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace mardo::cli {

namespace {

// How a connection ended.
enum class Ending { Closed, Reset, Stopped };

std::string rowsText(long long rows)
{
    return std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

// Writes whole rows to standard output, waiting for the reader of a pipe
// only as long as no stop request comes. A pipe takes PIPE_BUF bytes
// without blocking once it says it is writable: the rows go in pieces of at
// most that size, each ending on a row.
class RowsToStandardOutput {
public:
    // False when a stop request came while standard output would not take
    // the rows; rowsLeft() counts those not written.
    bool write(std::string_view rows, int stopFd)
    {
        while (!rows.empty()) {
            pollfd events[2] = {{STDOUT_FILENO, POLLOUT, 0}, {stopFd, POLLIN, 0}};
            if (::poll(events, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno);
            }
            if (events[1].revents != 0 && events[0].revents == 0) {
                rowsLeft_ += static_cast<long long>(std::count(rows.begin(), rows.end(), '\n'));
                return false;
            }
            if (events[0].revents == 0)
                continue;
            std::size_t piece = rows.size();
            if (piece > PIPE_BUF) {
                const auto lastRowEnd = rows.rfind('\n', PIPE_BUF - 1);
                piece = lastRowEnd == std::string_view::npos ? rows.find('\n') + 1 : lastRowEnd + 1;
                if (piece == 0) // no row end at all
                    piece = rows.size();
            }
            const ssize_t written = ::write(STDOUT_FILENO, rows.data(), piece);
            if (written < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                fail(errno);
            }
            rows.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    long long rowsLeft() const { return rowsLeft_; }

private:
    [[noreturn]] static void fail(int error)
    {
        throw FileError(FileError::Kind::Write, "standard output", std::strerror(error));
    }

    long long rowsLeft_ = 0;
};

class LiveRun {
public:
    LiveRun(const CliOptions& options, AlarmWatch* alarms)
        : options_(options), alarms_(alarms), address_(ParseKissServer(*options.kissTcp).value()),
          host_(options.satellite, options.log)
    {
        state_.recordLimit = 0;
        state_.sink = [this](int, const TelemetryRecord& record) {
            AppendCsvRecordLine(lines_, record, options_.decimalSeparator);
            ++records_;
            if (alarms_)
                alarms_->check(record);
        };
        if (options.forward) // throws when the station is not set up: before any connection
            forwarding_ = std::make_unique<LiveForwarding>(options, nullptr);
    }

    // Returns the exit status.
    int run()
    {
        bool first = true;
        int status = 0;
        try {
            while (!stop_.raised()) {
                std::string error;
                const int fd =
                    ConnectTcp(address_.host, std::to_string(address_.port), error, DefaultConnectTimeout, stop_.fd());
                if (stop_.raised()) {
                    if (fd >= 0)
                        ::close(fd);
                    break;
                }
                if (fd < 0) {
                    if (!options_.reconnect) {
                        std::fprintf(stderr, "mardo-decode: could not connect to %s: %s\n", options_.kissTcp->c_str(),
                                     error.c_str());
                        status = 1;
                        break;
                    }
                    say("could not connect to " + *options_.kissTcp + ": " + error);
                } else {
                    if (!first && reader_)
                        reader_->reconnected();
                    first = false;
                    say("connected to " + *options_.kissTcp);
                    const Ending ending = receive(fd);
                    ::close(fd);
                    if (ending == Ending::Stopped || stop_.raised())
                        break;
                    const std::string closed = ending == Ending::Reset ? "connection reset by the server"
                                                                       : *options_.kissTcp + " closed the connection";
                    if (!options_.reconnect) {
                        if (ending == Ending::Reset) {
                            std::fprintf(stderr, "mardo-decode: %s\n", closed.c_str());
                            status = 1;
                        }
                        break;
                    }
                    say(closed);
                }
                const std::chrono::seconds pause = pauses_.next();
                say("trying again in " + std::to_string(pause.count()) + " s");
                stop_.wait(static_cast<int>(std::chrono::milliseconds(pause).count()));
            }
            if (recording_)
                recording_->close();
        } catch (const FileError& error) {
            cutToWhole(error.path());
            printSummary();
            throw;
        }
        printSummary();
        if (forwarding_) {
            const net::ForwardCounts forwarded = forwarding_->finish();
            if (!options_.quiet)
                std::fprintf(stderr, "mardo-decode: %s\n", net::ForwardSummary(forwarded).c_str());
            if (forwarded.notQueued > 0) {
                std::fprintf(stderr, "mardo-decode: %lld beacons not queued: the outbox did not take them\n",
                             forwarded.notQueued);
                status = 1;
            }
        }
        return status;
    }

private:
    // Until the server closes or resets the connection, or a signal comes.
    // Fails on a read error other than a reset.
    Ending receive(int fd)
    {
        std::vector<char> buffer(1 << 16);
        pollfd events[2] = {{fd, POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
        while (!stop_.raised()) {
            if (::poll(events, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return Ending::Closed;
            }
            if (events[0].revents == 0)
                continue;
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == ECONNRESET)
                return Ending::Reset;
            if (got <= 0)
                return Ending::Closed;
            if (!decode({buffer.data(), static_cast<std::size_t>(got)}))
                return Ending::Stopped;
        }
        return Ending::Stopped;
    }

    // Decodes what arrived and writes its rows; false when a stop request
    // came while standard output would not take them.
    bool decode(std::string_view bytes)
    {
        openOutputs();
        const long long framesBefore = reader_->counts().frames;
        reader_->feed(bytes.data(), bytes.size(), static_cast<std::uint64_t>(WallClockMs()));
        if (reader_->counts().frames > framesBefore)
            pauses_.frameReceived();
        if (recording_)
            recordingWhole_ = std::filesystem::file_size(recording_->path());
        // The rows of what arrived together in one write, each row whole.
        const bool written = writeRows(lines_);
        lines_.clear();
        if (alarms_)
            alarms_->flush();
        return written;
    }

    // A run that never received a byte leaves no file: the outputs are made
    // with the first bytes.
    void openOutputs()
    {
        if (reader_)
            return;
        if (options_.csvOut && *options_.csvOut != "-")
            csv_.emplace(*options_.csvOut);
        writeRows(CsvHeaderLine());
        if (options_.recordOut) {
            recording_ = std::make_unique<KissRecording>(*options_.recordOut);
            recordingWhole_ = std::filesystem::file_size(recording_->path());
        }
        KissFrameObserver* observer = recording_.get();
        if (forwarding_) {
            forwarding_->setNext(observer);
            observer = forwarding_.get();
        }
        reader_.emplace(state_, host_, observer);
    }

    bool writeRows(std::string_view rows)
    {
        if (rows.empty())
            return true;
        if (!csv_)
            return standardOutput_.write(rows, stop_.fd());
        csv_->write(rows);
        csvWhole_ += rows.size();
        return true;
    }

    // After a failed write (a full disk, say): the file that failed ends on
    // its last whole row or frame.
    void cutToWhole(const std::string& failed)
    {
        std::string recordingPath;
        if (recording_) {
            recordingPath = recording_->path();
            if (forwarding_)
                forwarding_->setNext(nullptr);
            recording_.reset(); // it writes what it holds: cut off below
        }
        std::error_code ignored;
        if (csv_ && failed == csv_->path())
            std::filesystem::resize_file(csv_->path(), csvWhole_, ignored);
        if (!recordingPath.empty() && failed == recordingPath)
            std::filesystem::resize_file(recordingPath, recordingWhole_, ignored);
    }

    void say(const std::string& text) const
    {
        if (!options_.quiet)
            std::fprintf(stderr, "mardo-decode: %s\n", text.c_str());
    }

    void printSummary() const
    {
        if (options_.quiet)
            return;
        InputSummary summary;
        summary.input = *options_.kissTcp;
        summary.records = records_;
        summary.satellite = options_.satellite;
        if (reader_)
            summary.counts = reader_->counts();
        if (reader_)
            summary.outputs.push_back(csv_ ? csv_->path() : "standard output");
        if (reader_ && options_.recordOut)
            summary.outputs.push_back(*options_.recordOut);
        summary.live = true;
        if (alarms_)
            summary.outOfLimits = alarms_->counts();
        std::string line = SummaryLine(summary);
        if (standardOutput_.rowsLeft() > 0)
            line += ", " + rowsText(standardOutput_.rowsLeft()) + " not written: standard output blocked";
        std::fprintf(stderr, "%s\n", line.c_str());
    }

    const CliOptions& options_;
    AlarmWatch* alarms_;
    KissServerAddress address_;
    ReconnectPauses pauses_;
    CliHost host_;
    StopSignal stop_;
    std::optional<AppendOnlyFile> csv_; // none: standard output
    RowsToStandardOutput standardOutput_;
    std::uint64_t csvWhole_ = 0; // bytes of whole rows in csv_
    std::unique_ptr<KissRecording> recording_;
    std::uint64_t recordingWhole_ = 0;           // bytes of whole frames in the recording
    std::unique_ptr<LiveForwarding> forwarding_; // hands beacons on, frames to the recording
    TelemetryState state_;
    std::optional<KissStreamReader> reader_; // made with the first bytes
    std::string lines_;                      // rows of the piece being decoded
    long long records_ = 0;
};

} // namespace

int RunKissTcp(const CliOptions& options, AlarmWatch* alarms)
{
    try {
        // Both outputs are new files: neither is made when the other exists.
        for (const std::optional<std::string>& out : {options.recordOut, options.csvOut}) {
            if (out && *out != "-" && IsFolderPath(*out)) {
                std::fprintf(stderr, "mardo-decode: %s is a folder\n", out->c_str());
                return 1;
            }
            if (out && *out != "-" && std::filesystem::exists(*out))
                throw FileError(FileError::Kind::Write, *out, std::strerror(EEXIST));
        }
        LiveRun run(options, alarms);
        return run.run();
    } catch (const FileError& error) {
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 1;
    } catch (const UsageError& error) { // forwarding asked for but not set up
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 2;
    } catch (const std::runtime_error& error) { // the outbox cannot be opened
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 1;
    }
}

} // namespace mardo::cli

#include "kiss_tcp_run.h"

#include "cli_host.h"
#include "stop_signal.h"
#include "summary_line.h"
#include "tcp_connection.h"

#include "core/file_error.h"
#include "export/append_only_file.h"
#include "export/csv_export.h"
#include "export/kiss_recording.h"
#include "sources/kiss_stream_reader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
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

constexpr int LongestPauseSeconds = 30;

std::uint64_t nowMilliseconds()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// CSV lines, written as their records arrive, whole lines at a time: the
// file always ends on a whole line. A file is new; standard output is written as it is.
AppendOnlyFile openLiveCsv(const std::optional<std::string>& out)
{
    AppendOnlyFile csv = out && *out != "-" ? AppendOnlyFile(*out) : AppendOnlyFile::StandardOutput("standard output");
    csv.write(CsvHeaderLine());
    return csv;
}

class LiveRun {
public:
    LiveRun(const CliOptions& options, AlarmWatch* alarms)
        : options_(options), alarms_(alarms), address_(ParseHostPort(*options.kissTcp)),
          host_(options.satellite, options.log), csv_(openLiveCsv(options.csvOut))
    {
        if (options.recordOut)
            recording_ = std::make_unique<KissRecording>(*options.recordOut);
        state_.recordLimit = 0;
        state_.sink = [this](int, const TelemetryRecord& record) {
            AppendCsvRecordLine(lines_, record, options_.decimalSeparator);
            ++records_;
            if (alarms_)
                alarms_->check(record);
        };
        reader_.emplace(state_, host_, recording_.get());
    }

    // Returns the exit status.
    int run()
    {
        int pauseSeconds = 1;
        bool first = true;
        int status = 0;
        while (!stop_.raised()) {
            std::string error;
            const int fd = ConnectTcp(address_.host, address_.port, error);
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
                pauseSeconds = 1;
                if (!first)
                    reader_->reconnected();
                first = false;
                say("connected to " + *options_.kissTcp);
                receive(fd);
                ::close(fd);
                if (stop_.raised() || !options_.reconnect)
                    break;
                say(*options_.kissTcp + " closed the connection");
            }
            say("trying again in " + std::to_string(pauseSeconds) + " s");
            stop_.wait(pauseSeconds * 1000);
            pauseSeconds = std::min(pauseSeconds * 2, LongestPauseSeconds);
        }
        if (recording_)
            recording_->close();
        if (!options_.quiet)
            std::fprintf(stderr, "%s\n", summary().c_str());
        return status;
    }

private:
    // Until the server closes, the connection fails or a signal comes.
    void receive(int fd)
    {
        std::vector<char> buffer(1 << 16);
        pollfd events[2] = {{fd, POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
        while (!stop_.raised()) {
            if (::poll(events, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (events[0].revents == 0)
                continue;
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return;
            reader_->feed(buffer.data(), static_cast<std::size_t>(got), nowMilliseconds());
            // The rows of what arrived together in one write, each row whole.
            csv_.write(lines_);
            lines_.clear();
            if (alarms_)
                alarms_->flush();
        }
    }

    void say(const std::string& text) const
    {
        if (!options_.quiet)
            std::fprintf(stderr, "mardo-decode: %s\n", text.c_str());
    }

    std::string summary() const
    {
        InputSummary summary;
        summary.input = *options_.kissTcp;
        summary.records = records_;
        summary.satellite = options_.satellite;
        summary.counts = reader_->counts();
        summary.outputs.push_back(csv_.path());
        if (recording_)
            summary.outputs.push_back(recording_->path());
        summary.live = true;
        if (alarms_)
            summary.outOfLimits = alarms_->counts();
        return SummaryLine(summary);
    }

    const CliOptions& options_;
    AlarmWatch* alarms_;
    HostPort address_;
    CliHost host_;
    StopSignal stop_;
    AppendOnlyFile csv_;
    std::unique_ptr<KissRecording> recording_;
    TelemetryState state_;
    std::optional<KissStreamReader> reader_;
    std::string lines_; // rows of the piece being decoded
    long long records_ = 0;
};

} // namespace

int RunKissTcp(const CliOptions& options, AlarmWatch* alarms)
{
    try {
        // Both outputs are new files: neither is made when the other exists.
        for (const std::optional<std::string>& out : {options.recordOut, options.csvOut})
            if (out && *out != "-" && std::filesystem::exists(*out))
                throw FileError(FileError::Kind::Write, *out, std::strerror(EEXIST));
        LiveRun run(options, alarms);
        return run.run();
    } catch (const FileError& error) {
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 1;
    }
}

} // namespace mardo::cli

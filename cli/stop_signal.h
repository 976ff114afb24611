#pragma once

namespace mardo::cli {

// Ctrl-C and SIGTERM as an event a poll() loop can wait for: the handler only
// writes a byte to a pipe, so the run finishes the frame and the line at
// hand and ends with whole files.
class StopSignal {
public:
    // Takes over SIGINT and SIGTERM for as long as it lives.
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Readable once a signal came.
    int fd() const;
    bool raised() const;
    // Waits up to milliseconds for a signal; true when one came.
    bool wait(int milliseconds) const;
};

} // namespace mardo::cli

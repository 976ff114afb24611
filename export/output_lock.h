#pragma once

#include "core/file_error.h"

#include <string>

namespace mardo {

// An output that another run is writing at this moment. what() is the whole
// line shown to the user: "PATH is being written by another run".
class OutputBusyError : public FileError {
public:
    explicit OutputBusyError(const std::string& path)
        : FileError(Kind::Write, path, "it is being written by another run"),
          message_(path + " is being written by another run")
    {
    }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// An advisory lock on a lock file beside an output while it is written, so
// that two runs never write the same file at once; the lock file is removed
// again when the lock ends. Locks are taken by open file, so a second lock on
// the same output fails also within one process.
class OutputLock {
public:
    // shownPath names the output in messages; file is the file written.
    // Throws OutputBusyError while another lock holds, FileError(Write) when
    // no lock file can be made.
    OutputLock(const std::string& shownPath, const std::string& file);
    ~OutputLock();
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

    // The lock file of an output.
    static std::string LockFileOf(const std::string& file);

private:
    std::string lockFile_;
    int fd_ = -1;
    int pendingPlace_ = -1;
};

} // namespace mardo

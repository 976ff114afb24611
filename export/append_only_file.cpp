/*
 * Wraps one POSIX descriptor for output that only grows. The path constructor creates a new file
 * exclusively, while StandardOutput borrows descriptor 1 without owning it. write, sync and close
 * all report failures through fail, which throws FileError(Write) with the path and the system's
 * error text.
 */
#include "append_only_file.h"

#include "core/file_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mardo {

AppendOnlyFile::AppendOnlyFile(std::string path) : path_(std::move(path))
{
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0)
        fail(errno);
}

AppendOnlyFile::AppendOnlyFile(std::string path, int fd, bool owned) : path_(std::move(path)), fd_(fd), owned_(owned) {}

AppendOnlyFile AppendOnlyFile::StandardOutput(std::string name)
{
    return AppendOnlyFile(std::move(name), STDOUT_FILENO, false);
}

AppendOnlyFile::~AppendOnlyFile()
{
    if (fd_ >= 0 && owned_)
        ::close(fd_);
}

AppendOnlyFile::AppendOnlyFile(AppendOnlyFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), owned_(other.owned_)
{
    other.fd_ = -1;
}

void AppendOnlyFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        // A short write returns fewer bytes than asked, and dropping those from the front makes
        // the next pass send only the rest: 10 bytes written of 25 leaves 15 for the next call.
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void AppendOnlyFile::sync()
{
    if (::fdatasync(fd_) != 0)
        fail(errno);
}

void AppendOnlyFile::close()
{
    if (fd_ < 0)
        return;
    const int fd = fd_;
    fd_ = -1;
    if (owned_ && ::close(fd) != 0)
        fail(errno);
}

void AppendOnlyFile::fail(int error) const
{
    throw FileError(FileError::Kind::Write, path_, std::strerror(error));
}

} // namespace mardo

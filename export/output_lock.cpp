#include "output_lock.h"

#include "pending_files.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mardo {

std::string OutputLock::LockFileOf(const std::string& file)
{
    const std::string name = std::filesystem::path(file).filename().string();
    return file.substr(0, file.size() - name.size()) + "." + name + ".mardo-lock";
}

OutputLock::OutputLock(const std::string& shownPath, const std::string& file) : lockFile_(LockFileOf(file))
{
    // The holder removes the lock file as it ends; a lock taken on a file
    // that is no longer the one of that name is taken again on the new one.
    for (;;) {
        fd_ = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            throw FileError(FileError::Kind::Write, shownPath, std::generic_category().message(errno));
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd_);
            fd_ = -1;
            if (error == EWOULDBLOCK)
                throw OutputBusyError(shownPath);
            throw FileError(FileError::Kind::Write, shownPath, std::generic_category().message(error));
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd_, &held) == 0 && ::stat(lockFile_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            break;
        ::close(fd_);
        fd_ = -1;
    }
    pendingPlace_ = NotePendingFile(lockFile_.c_str());
}

OutputLock::~OutputLock()
{
    ForgetPendingFile(pendingPlace_);
    // Removed while still held, so that nobody locks a file on its way out.
    ::unlink(lockFile_.c_str());
    ::close(fd_);
}

} // namespace mardo

#include "send_turn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace mardo::net {

namespace {

constexpr auto LookAgain = std::chrono::milliseconds(5);

} // namespace

SendTurn::SendTurn(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = (std::filesystem::path(folder) / "send.lock").string();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
}

SendTurn::~SendTurn()
{
    ::close(fd_); // lets go of the lock too
}

bool SendTurn::take(const std::function<bool()>& cancelled)
{
    // A lock belongs to its open file: two turns of one program exclude
    // each other as two programs do.
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw std::runtime_error(std::string("cannot lock the outbox: ") + std::strerror(errno));
        if (cancelled && cancelled())
            return false;
        std::this_thread::sleep_for(LookAgain);
    }
    held_ = true;
    return true;
}

void SendTurn::give()
{
    if (held_)
        ::flock(fd_, LOCK_UN);
    held_ = false;
}

} // namespace mardo::net

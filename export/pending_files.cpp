#include "pending_files.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#define MARDO_HAVE_POSIX_SIGNALS 1
#endif

namespace mardo {

namespace {

// Fixed places, no allocation: a signal handler may only read them.
struct Place {
    std::atomic<bool> taken{false};
    std::atomic<bool> noted{false}; // path is complete
    char path[4096];
};
std::array<Place, 16> places;

} // namespace

int NotePendingFile(const char* path)
{
    const std::size_t length = std::strlen(path);
    if (length >= sizeof places[0].path)
        return -1;
    for (std::size_t i = 0; i < places.size(); ++i) {
        bool expected = false;
        if (!places[i].taken.compare_exchange_strong(expected, true))
            continue;
        std::memcpy(places[i].path, path, length + 1);
        places[i].noted.store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void ForgetPendingFile(int place)
{
    if (place < 0 || place >= static_cast<int>(places.size()))
        return;
    Place& p = places[static_cast<std::size_t>(place)];
    p.noted.store(false);
    p.taken.store(false);
}

void RemovePendingFiles()
{
#ifdef MARDO_HAVE_POSIX_SIGNALS
    for (Place& place : places)
        if (place.noted.load())
            ::unlink(place.path); // async-signal-safe, unlike std::filesystem::remove
#endif
}

#ifdef MARDO_HAVE_POSIX_SIGNALS
namespace {
extern "C" void removeAndEnd(int signal)
{
    RemovePendingFiles();
    // SA_RESETHAND has put the default action back: the signal ends the
    // program as it would have, and the caller sees which signal it was.
    ::raise(signal);
}
} // namespace
#endif

void RemovePendingFilesOnTermination()
{
#ifdef MARDO_HAVE_POSIX_SIGNALS
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal ignored by whoever started the program stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
#endif
}

} // namespace mardo

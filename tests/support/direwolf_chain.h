#pragma once

// What a test needs to chain two Dire Wolf instances through audio with no
// sound card: A modulates the frames it takes on its KISS port into a FIFO,
// B demodulates that audio from its standard input and serves KISS on TCP.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace mardo::test {

// A short folder: Dire Wolf cuts audio device names at 29 characters.
class ShortFolder {
public:
    ShortFolder()
    {
        char name[] = "/tmp/mdwXXXXXX";
        path_ = ::mkdtemp(name) ? name : "";
    }
    ~ShortFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ShortFolder(const ShortFolder&) = delete;
    ShortFolder& operator=(const ShortFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A's configuration (transmitter) or B's: 9600 bd, no waiting before sending.
inline std::string DirewolfConfig(const std::string& device, int kissPort, bool transmitter)
{
    std::string text = "ADEVICE " + device +
                       "\nARATE 44100\nACHANNELS 1\nCHANNEL 0\nMYCALL N0CALL\nMODEM 9600\n"
                       "KISSPORT " +
                       std::to_string(kissPort) + "\nAGWPORT 0\n";
    if (transmitter)
        text += "DWAIT 0\nPERSIST 255\nSLOTTIME 1\nFULLDUP ON\nTXDELAY 30\nTXTAIL 10\n";
    return text;
}

// A connected socket to 127.0.0.1:port, or -1.
inline int ConnectToLocalPort(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    ::close(fd);
    return -1;
}

inline bool SendAll(int fd, const std::string& bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

} // namespace mardo::test

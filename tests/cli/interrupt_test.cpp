// mardo-decode ended by a signal while it writes its CSV leaves no temporary
// file behind. The input is a named pipe that never ends, so the run is
// surely in the middle of its output when the signal comes.

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using mardo::test::TempDir;
namespace fs = std::filesystem;

bool hasTemporaryFile(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".mardo-", 0) == 0)
            return true;
    return false;
}

TEST(Interrupt, ASignalMidWriteRemovesTheTemporaryFile)
{
    for (int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        const std::string input = dir.file("endless.kss");
        ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
        // Read and write: opening does not wait for the decoder, and the
        // decoder never sees the end of the pipe.
        const int pipe = ::open(input.c_str(), O_RDWR);
        ASSERT_GE(pipe, 0);
        const char someBytes[] = "\xC0\x00garbage\xC0";
        ASSERT_EQ(::write(pipe, someBytes, sizeof someBytes - 1), static_cast<ssize_t>(sizeof someBytes - 1));

        const std::string output = dir.file("out.csv");
        std::vector<std::string> arguments = {MARDO_DECODE, "--csv", output, input};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, MARDO_DECODE, nullptr, nullptr, argv.data(), environ), 0);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!hasTemporaryFile(dir.path()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const bool writing = hasTemporaryFile(dir.path());
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(pipe);

        ASSERT_TRUE(writing) << "mardo-decode never started its output";
        ASSERT_TRUE(WIFSIGNALED(status)) << "ended by the signal, as without a handler";
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_FALSE(hasTemporaryFile(dir.path())) << strsignal(signal);
        EXPECT_FALSE(fs::exists(output));
    }
}

} // namespace

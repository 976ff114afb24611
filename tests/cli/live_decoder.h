#pragma once

// mardo-decode started in the background for live runs, and what the tests
// compare its outputs with.

#include "run_decoder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace mardo::test {

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Polls done until it holds or the time is up (a minute by default: the
// machine may be loaded).
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::steady_clock::duration limit = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Where a spawned process runs and what its standard files are; an empty
// path or -1 leaves one as it is, an equal error path shares the output file.
struct SpawnFiles {
    std::string folder;
    int input = -1;
    std::string output;
    std::string error;
};

// Starts arguments[0] (searched on PATH); -1 when it cannot be started.
inline pid_t Spawn(std::vector<std::string> arguments, const SpawnFiles& files)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!files.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, files.folder.c_str());
    if (files.input >= 0)
        posix_spawn_file_actions_adddup2(&actions, files.input, STDIN_FILENO);
    if (!files.output.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, files.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    if (!files.error.empty() && files.error == files.output)
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else if (!files.error.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, files.error.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// mardo-decode started in the background, its output and errors in files.
class LiveDecoder {
public:
    // output: where standard output goes (a FIFO, say); fileSizeBlocks: a
    // limit to the size of each file it writes, in the shell's blocks, as a
    // full disk would set (0: none).
    LiveDecoder(const TempDir& dir, std::vector<std::string> arguments, std::string output = {}, int fileSizeBlocks = 0)
        : out_(output.empty() ? dir.file("stdout") : output), err_(dir.file("stderr"))
    {
        arguments.insert(arguments.begin(), MARDO_DECODE);
        if (fileSizeBlocks > 0)
            arguments.insert(arguments.begin(),
                             {"sh", "-c", "ulimit -f " + std::to_string(fileSizeBlocks) + " && exec \"$0\" \"$@\""});
        pid_ = Spawn(arguments, {dir.path().string(), -1, out_, err_});
    }
    ~LiveDecoder()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    void signal(int number) const { ::kill(pid_, number); }
    // The exit status, or 128 + the signal that ended it.
    int wait()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The exit status, or nothing when it has not ended within limit.
    std::optional<int> waitWithin(std::chrono::steady_clock::duration limit)
    {
        int status = 0;
        if (!waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit))
            return std::nullopt;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string out() const { return readFile(out_); }
    std::string err() const { return readFile(err_); }

private:
    pid_t pid_ = -1;
    std::string out_;
    std::string err_;
};

inline std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The CSV without its first column, the receive time: a live run receives
// at other times than the file's time stamps say.
inline std::string withoutTimes(const std::string& csv)
{
    std::string out;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);)
        out += line.substr(line.find(';')) + "\n";
    return out;
}

inline std::string decodedFile(const TempDir& dir, const std::string& path)
{
    const DecoderRun run = RunDecoder(dir.path(), {"--csv", "-", path});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

} // namespace mardo::test

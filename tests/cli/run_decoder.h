#pragma once

// Runs the real mardo-decode binary in a folder and captures what it says.

#include "tests/support/temp_dir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace mardo::test {

// The repository's sample recordings.
inline const std::filesystem::path Samples = MARDO_SAMPLES;

struct DecoderRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// How a run is held back, to reach failures a test cannot otherwise cause.
struct RunLimits {
    // As an ordinary user, so that file permissions bite even when the tests
    // run as root (then through setpriv as nobody; see CanRunUnprivileged).
    bool unprivileged = false;
    // ulimit -f in blocks of 512 or 1024 bytes, by the shell: a write beyond
    // it fails as on a full disk. 0: no limit.
    int fileSizeBlocks = 0;
    // ulimit -v in KiB: allocations beyond it fail. 0: no limit. Not for
    // sanitizer builds, which reserve far more address space than that.
    int memoryKiB = 0;
    // A file given to standard input, through a pipe or as the file itself.
    std::string standardInput = {};
    bool piped = true;
    // Standard input closed, as by <&-.
    bool noStandardInput = false;
    // A shell command started in the background just before the decoder (a
    // writer into a FIFO, which waits for the decoder to open it).
    std::string background = {};
};

inline bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

// Whether RunLimits::unprivileged can be honoured here.
inline bool CanRunUnprivileged()
{
    return !RunningAsRoot() || std::system("command -v setpriv >/dev/null 2>&1") == 0;
}

// Runs mardo-decode with arguments in folder; standard output and error are
// captured in files of their own folder, so they never mix with the outputs.
inline DecoderRun RunDecoder(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                             const RunLimits& limits = {})
{
    static const TempDir capture;
    std::string command = "cd " + ShellQuoted(folder.string()) + " && ";
    if (limits.fileSizeBlocks > 0)
        command += "ulimit -f " + std::to_string(limits.fileSizeBlocks) + " && ";
    if (limits.memoryKiB > 0)
        command += "ulimit -v " + std::to_string(limits.memoryKiB) + " && ";
    if (limits.unprivileged && RunningAsRoot())
        command += "setpriv --reuid=65534 --regid=65534 --clear-groups -- ";
    if (!limits.background.empty())
        command += "{ ( " + limits.background + " ) & } && ";
    if (!limits.standardInput.empty() && limits.piped)
        command += "cat " + ShellQuoted(limits.standardInput) + " | ";
    command += ShellQuoted(MARDO_DECODE);
    for (const std::string& argument : arguments)
        command += " " + ShellQuoted(argument);
    if (!limits.standardInput.empty() && !limits.piped)
        command += " <" + ShellQuoted(limits.standardInput);
    command += " >" + ShellQuoted(capture.file("out")) + " 2>" + ShellQuoted(capture.file("err"));
    if (limits.noStandardInput)
        command += " <&-";

    DecoderRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadBytes(capture.file("out"));
    run.err = ReadBytes(capture.file("err"));
    return run;
}

} // namespace mardo::test

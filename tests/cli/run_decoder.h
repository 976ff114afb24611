#pragma once

// Runs the real mardo-decode binary in a folder and captures what it says.

#include "tests/support/temp_dir.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace mardo::test {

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

// Runs mardo-decode with arguments in folder; standard output and error are
// captured in files of their own folder, so they never mix with the outputs.
inline DecoderRun RunDecoder(const std::filesystem::path& folder, const std::vector<std::string>& arguments)
{
    static const TempDir capture;
    std::string command = "cd " + ShellQuoted(folder.string()) + " && " + ShellQuoted(MARDO_DECODE);
    for (const std::string& argument : arguments)
        command += " " + ShellQuoted(argument);
    command += " >" + ShellQuoted(capture.file("out")) + " 2>" + ShellQuoted(capture.file("err"));

    DecoderRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadBytes(capture.file("out"));
    run.err = ReadBytes(capture.file("err"));
    return run;
}

} // namespace mardo::test

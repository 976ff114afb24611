#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace mardo {

// What the command line of mardo-telemetry asks for.
struct ProgramArguments {
    QStringList files; // decoded as a choice in the open dialog would be
    QString error;     // an unknown option; empty when the line is good
};

// The arguments after the program name, Qt's own options already taken out.
// "--" ends the options, so a file may start with "-".
ProgramArguments ParseProgramArguments(const QStringList& arguments);

// The answer to --help (which wins) or --version on the raw command line,
// given on the terminal before any window system is needed; nothing when
// neither is asked for.
std::optional<QString> TerminalAnswer(int argc, char* argv[]);

} // namespace mardo

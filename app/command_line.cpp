/*
 * Turns the command line into what the program does: TerminalAnswer looks at the raw argv for
 * --help or --version before any window exists, and ParseProgramArguments sorts the arguments left
 * after Qt's own into files or an error.
 */
#include "command_line.h"

#include "program_texts.h"

#include <cstring>

namespace mardo {

ProgramArguments ParseProgramArguments(const QStringList& arguments)
{
    ProgramArguments parsed;
    bool options = true;
    for (const QString& argument : arguments) {
        // Only the first "--" switches options off; any later "--" is kept as a file name.
        if (options && argument == "--") {
            options = false;
        } else if (options && argument.startsWith('-') && argument.size() > 1) {
            parsed.error = QString("unknown option '%1' (see --help)").arg(argument);
            return parsed;
        } else {
            parsed.files.append(argument);
        }
    }
    return parsed;
}

namespace {

QString helpText()
{
    return QStringLiteral(R"(Usage: mardo-telemetry [FILE...]

The MARDO Telemetry Decoder window. The files given are decoded as a choice
in the open dialog is: one after the other in name order (letter case
ignored), each a KISS log (.kss, .kiss) or a SatNOGS export (.csv) by its
extension, else by its first bytes. The window shows the records of the last.

conf.ini is read from the program's folder, else from
$XDG_CONFIG_HOME/mardo-telemetry/conf.ini (by default ~/.config/...).

Options:
  --help      show this text
  --version   show the version
)");
}

} // namespace

std::optional<QString> TerminalAnswer(int argc, char* argv[])
{
    bool version = false;
    // Scanning stops at "--", so a "--help" after it is a file name, not a request.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            return helpText();
        version = version || std::strcmp(argv[i], "--version") == 0;
    }
    if (version)
        return QString("mardo-telemetry %1\n").arg(VersionNumber);
    return std::nullopt;
}

} // namespace mardo

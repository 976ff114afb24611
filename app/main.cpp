#include "archive_commands.h"
#include "command_line.h"
#include "file_path_text.h"
#include "forward_commands.h"
#include "main_window.h"
#include "settings_location.h"
#include "startup.h"
#include "window_commands.h"

#include "core/vector_registers.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Before QApplication, which would need a window system to answer.
    if (const auto answer = mardo::TerminalAnswer(argc, argv)) {
        std::fputs(answer->toLocal8Bit().constData(), stdout);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("mardo-telemetry");
    // Qt's start-up may leave them dirty, which slows every SSE instruction after it.
    mardo::ClearUpperVectorRegisters();
    const mardo::ProgramArguments arguments = mardo::ParseProgramArguments(QCoreApplication::arguments().mid(1));
    if (!arguments.error.isEmpty()) {
        std::fprintf(stderr, "mardo-telemetry: %s\n", arguments.error.toLocal8Bit().constData());
        return 2;
    }

    mardo::MainWindow window;
    mardo::RunStartUp(window, QCoreApplication::applicationDirPath());
    mardo::ForwardCommands forwarding(
        window, mardo::FilePathBytes(mardo::SettingsFilePath(QCoreApplication::applicationDirPath())),
        mardo::net::DefaultOutboxFolder());
    mardo::ArchiveCommands archiving(
        window, mardo::FilePathBytes(mardo::SettingsFilePath(QCoreApplication::applicationDirPath())));
    window.show();
    forwarding.start(); // with FORWARD = YES, what waits in the outbox goes out

    // As the open dialog gives them: whole paths.
    QStringList files;
    for (const QString& file : arguments.files)
        files.append(QFileInfo(file).absoluteFilePath());
    if (!files.isEmpty())
        QTimer::singleShot(0, &window, [&window, files] { window.commands().openFiles(files); });
    return QApplication::exec();
}

#include "command_line.h"
#include "main_window.h"

#include "core/vector_registers.h"

#include <QApplication>
#include <QFileInfo>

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

    mardo::WindowSetup setup;
    setup.programDirectory = QCoreApplication::applicationDirPath();
    mardo::MainWindow window(std::move(setup));
    window.show();

    // As the open dialog gives them: whole paths.
    QStringList files;
    for (const QString& file : arguments.files)
        files.append(QFileInfo(file).absoluteFilePath());
    window.openFiles(files);
    return QApplication::exec();
}

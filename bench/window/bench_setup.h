#pragma once

// The window as the program makes it, with everything it writes kept in the
// benchmark's program folder.

#include "app/window_setup.h"

#include <QFile>
#include <QString>

namespace mardo {

inline WindowSetup BenchSetup(const QString& programDirectory)
{
    WindowSetup setup;
    setup.programDirectory = programDirectory;
    setup.outboxFolder = QFile::encodeName(programDirectory + "/outbox").toStdString();
    setup.documentsFolder = programDirectory + "/documents";
    setup.defaultArchive = QFile::encodeName(programDirectory + "/archive.sqlite").toStdString();
    return setup;
}

} // namespace mardo

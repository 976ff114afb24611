#pragma once

#include <QString>

namespace mardo {

// conf.ini beside the program when there is one there; else the user's, in
// $XDG_CONFIG_HOME/mardo-telemetry/ (~/.config when that is unset or not an
// absolute path), for a copy installed in a system folder.
QString SettingsFilePath(const QString& programDirectory);

// Whether this process may create files in folder.
bool FolderIsWritable(const QString& folder);

// Where snapshots go without IMAGE_PATH when the program's folder cannot be
// written: the user's pictures folder, made when it does not exist yet.
QString FallbackImageFolder();

} // namespace mardo

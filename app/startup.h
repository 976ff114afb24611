#pragma once

#include "settings_file.h"

#include <QString>

namespace mardo {

// The eight satellites, in the order Combo1 offers them.
inline constexpr const char* SatelliteList[] = {"T1OFK", "T2YRC", "T3TYB", "T4ATA", "T5SNG", "T6NZR", "T7ADM", "T8GBS"};

// The window's settings as it starts: ImageDirectory and conf.ini (see
// SettingsFilePath) from programDirectory, the folder of the executable.
// Without IMAGE_PATH, snapshots go to the program's folder, or to the user's
// pictures folder when that one cannot be written. A missing conf.ini leaves
// the defaults; nothing here reports a failure.
StartupSettings ReadStartupSettings(const QString& programDirectory);

} // namespace mardo

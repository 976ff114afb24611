#pragma once

#include <QString>

namespace mardo {

class MainWindow;

// The eight satellites, in the order Combo1 offers them.
inline constexpr const char* SatelliteList[] = {"T1OFK", "T2YRC", "T3TYB", "T4ATA", "T5SNG", "T6NZR", "T7ADM", "T8GBS"};

// Brings the window into its working state before it is first shown: the
// catalogue into the grid, ImageDirectory and conf.ini (see SettingsFilePath)
// from programDirectory (the folder of the executable), the satellite list
// with its first call sign shown, the snapshot canvas, and drops of files.
// Without IMAGE_PATH, snapshots go to the program's folder, or to the user's
// pictures folder when that one cannot be written. Nothing here reports a
// failure.
void RunStartUp(MainWindow& window, const QString& programDirectory);

} // namespace mardo

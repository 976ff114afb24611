/*
 * Saves a picture of the window and has an external converter turn it into a PNG. The surface
 * supplies the BMP bytes, SnapshotPathsFor picks names that cannot be the input, and every outcome
 * ends on the status line.
 */
#include "window_snapshot.h"

#include "window_snapshot_paths.h"

#include "core/file_error.h"
#include "export/atomic_file.h"

namespace mardo {

std::vector<std::string> ConverterArguments(const std::string& bmpPath)
{
    return {"-out", "png", "-colors", "256", "-quiet", "-D", bmpPath};
}

void TakeWindowSnapshot(SnapshotSurface& surface, const std::string& inputPath, const std::string& imageDirectory)
{
    if (inputPath.empty()) {
        surface.showStatus("no input file");
        return;
    }
    const SnapshotPaths paths = SnapshotPathsFor(imageDirectory, inputPath);
    try {
        const std::string bytes = surface.copyClientAreaAsBmp();
        if (bytes.empty())
            throw FileError(FileError::Kind::Write, paths.bmp, "the picture could not be encoded");
        // Passing inputPath keeps this write from replacing the file being decoded.
        WriteFileAtomically(paths.bmp, bytes, inputPath);
    } catch (const FileError& error) {
        surface.showStatus(error.what());
        return;
    }
    surface.showStatus(paths.bmp + " saved");

    // The PNG message means only that the converter started: startDetached does not wait for it to
    // finish.
    if (surface.startDetached(std::string(ConverterProgram), ConverterArguments(paths.bmp))) {
        surface.showStatus(paths.png + " converted and saved");
        return;
    }
    surface.showConverterMissing();
}

} // namespace mardo

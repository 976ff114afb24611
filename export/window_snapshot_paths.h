#pragma once

#include <string>

namespace mardo {

// Where a window snapshot goes: the BMP the program saves and the PNG the
// converter leaves beside it.
struct SnapshotPaths {
    std::string bmp;
    std::string png;
};

// imageDirectory is a plain prefix: nothing is inserted between it and the
// file name. The name is the input's file name with every "kss" turned into
// "bmp"; a name without "kss" gets the extension "bmp" instead of its own.
// The PNG is the BMP path with its last "bmp" turned into "png". When either
// would be the input file itself, "-snapshot" goes into the name, so the
// snapshot never replaces the file that was decoded.
SnapshotPaths SnapshotPathsFor(const std::string& imageDirectory, const std::string& inputPath);

} // namespace mardo

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mardo {

// What the snapshot needs from the window that is pictured; the window code
// implements it. Paths and texts are the file system's bytes.
class SnapshotSurface {
public:
    virtual ~SnapshotSurface() = default;

    // The client area without Check1 and Command1, copied into the canvas
    // Picture2 and encoded as a BMP file; empty when it could not be encoded.
    virtual std::string copyClientAreaAsBmp() = 0;
    // Replaces the text of the status line Text4.
    virtual void showStatus(std::string_view text) = 0;
    // Starts a program with an argument list, no shell, without waiting;
    // false when it could not be started.
    virtual bool startDetached(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // The message box "nconvert.exe not found".
    virtual void showConverterMissing() = 0;
};

inline constexpr std::string_view ConverterProgram = "nconvert";

// PNG output, 256 colours, no console messages, the BMP deleted once converted.
std::vector<std::string> ConverterArguments(const std::string& bmpPath);

// The command of Command1: the picture saved as a BMP named after the input
// (see SnapshotPathsFor) through a temporary file, then handed to the
// converter for a PNG of 256 colours.
void TakeWindowSnapshot(SnapshotSurface& surface, const std::string& inputPath, const std::string& imageDirectory);

} // namespace mardo

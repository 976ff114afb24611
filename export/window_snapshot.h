#pragma once

#include <string>

class QLineEdit;
class QWidget;

namespace mardo {

class DecoderHost;
class SnapshotCanvas;

// What the snapshot works on.
struct SnapshotWidgets {
    QWidget& clientArea;
    SnapshotCanvas& canvas; // Picture2, over the whole client area
    QWidget& styleBox;      // Check1, kept out of the picture
    QWidget& button;        // Command1, kept out of the picture
    QLineEdit& statusLine;  // Text4
};

// The command of Command1: the client area, without Check1 and Command1, into
// the canvas and saved as a BMP named after the input (see SnapshotPathsFor),
// then handed to the converter "nconvert" for a PNG of 256 colours. The
// converter is started with an argument list, no shell, without waiting.
// host lets the window repaint without the two controls.
void TakeWindowSnapshot(const SnapshotWidgets& widgets, DecoderHost& host, const std::string& inputPath,
                        const std::string& imageDirectory);

} // namespace mardo

#pragma once

#include "export/window_snapshot.h"

class QLineEdit;
class QWidget;

namespace mardo {

class DecoderHost;
class SnapshotCanvas;

// The widgets a window snapshot pictures and reports through.
struct SnapshotWidgets {
    QWidget& clientArea;
    SnapshotCanvas& canvas; // Picture2, over the whole client area
    QWidget& styleBox;      // Check1, kept out of the picture
    QWidget& button;        // Command1, kept out of the picture
    QLineEdit& statusLine;  // Text4
};

// The window's side of a snapshot. host lets the window repaint without the
// two controls before the client area is copied.
class WindowSnapshotSurface : public SnapshotSurface {
public:
    WindowSnapshotSurface(const SnapshotWidgets& widgets, DecoderHost& host) : widgets_(widgets), host_(host) {}

    std::string copyClientAreaAsBmp() override;
    void showStatus(std::string_view text) override;
    bool startDetached(const std::string& program, const std::vector<std::string>& arguments) override;
    void showConverterMissing() override;

private:
    SnapshotWidgets widgets_;
    DecoderHost& host_;
};

} // namespace mardo

#pragma once

#include <QSize>
#include <QString>

#include <optional>

namespace mardo {

// The main window's size, kept between runs in a file of its own
// ($XDG_CONFIG_HOME/mardo-telemetry/window.ini): conf.ini is the user's text.
QString WindowSizeFilePath();

struct RememberedWindow {
    QSize size;
    bool maximized = false;
};

// Nothing when the file is missing or holds no size.
std::optional<RememberedWindow> ReadWindowSize(const QString& path);
void WriteWindowSize(const QString& path, const RememberedWindow& window);

} // namespace mardo

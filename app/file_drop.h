#pragma once

#include <QObject>

class QWidget;

namespace mardo {

class WindowCommands;

// Files dropped on the main window are decoded as a choice in the open
// dialog would be. Only local files are taken; a drag that brings none is
// refused, so the pointer shows that nothing would happen.
class FileDrop : public QObject {
    Q_OBJECT
public:
    // Watches window, which from now on accepts drops; commands opens them.
    FileDrop(QWidget& window, WindowCommands& commands);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    WindowCommands& commands_;
};

} // namespace mardo

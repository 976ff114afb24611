/*
 * Tracks Shift and the right mouse button through an event filter on the whole application. It
 * reports each as a 16-bit state with a "down" bit and a "newly pressed" bit, and a query clears
 * the latter. The filter is installed only if an application object exists when the source is
 * built. GroupModifierHeld queries both keys at each call.
 */
#include "key_state.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace mardo {

QtKeyStateSource::QtKeyStateSource()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

QtKeyStateSource::~QtKeyStateSource()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

std::int16_t QtKeyStateSource::Key::query()
{
    const bool pressed = pressedSinceQuery;
    pressedSinceQuery = false;
    // Down and not yet reported gives 0x8001; down and already reported gives 0x8000. Released
    // after an unqueried press gives 0x0001, which matches neither down constant.
    const auto state = static_cast<std::uint16_t>((down ? 0x8000u : 0u) | (pressed ? 1u : 0u));
    return static_cast<std::int16_t>(state);
}

std::int16_t QtKeyStateSource::asyncKeyState(int virtualKey)
{
    switch (virtualKey) {
    case VirtualKeyShift:
        return shift_.query();
    case VirtualKeyRightButton:
        return rightButton_.query();
    default:
        // Any other key always reads as up.
        return KeyUp;
    }
}

// Sees each event once per receiver it travels through; noting a press
// twice changes nothing.
bool QtKeyStateSource::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat presses are ignored, so holding Shift does not count as a new press.
        if (key->key() != Qt::Key_Shift || key->isAutoRepeat())
            break;
        if (event->type() == QEvent::KeyPress)
            shift_.press();
        else
            shift_.down = false;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            rightButton_.press();
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            rightButton_.down = false;
        break;
    case QEvent::ApplicationDeactivate:
        // A release in another program's window never reaches us.
        shift_.down = false;
        rightButton_.down = false;
        break;
    default:
        break;
    }
    // Events are only watched, never consumed.
    return QObject::eventFilter(watched, event);
}

bool GroupModifierHeld(KeyStateSource& keys)
{
    // Both keys are read before comparing, so both newly-pressed flags are cleared and neither
    // press carries over into the next selection.
    const std::int16_t shift = keys.asyncKeyState(VirtualKeyShift);
    const std::int16_t rightButton = keys.asyncKeyState(VirtualKeyRightButton);
    return shift == KeyDownAndNewlyPressed || rightButton == KeyDownAndNewlyPressed;
}

} // namespace mardo

#include "key_state.h"

#include <QGuiApplication>

namespace mardo {

std::int16_t QtKeyStateSource::asyncKeyState(int virtualKey)
{
    switch (virtualKey) {
    case VirtualKeyShift:
        return shift_.query(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
    case VirtualKeyRightButton:
        return rightButton_.query(QGuiApplication::mouseButtons().testFlag(Qt::RightButton));
    default:
        return KeyUp;
    }
}

bool GroupModifierHeld(KeyStateSource& keys)
{
    const std::int16_t shift = keys.asyncKeyState(VirtualKeyShift);
    const std::int16_t rightButton = keys.asyncKeyState(VirtualKeyRightButton);
    return shift == KeyDownAndNewlyPressed || rightButton == KeyDownAndNewlyPressed;
}

} // namespace mardo

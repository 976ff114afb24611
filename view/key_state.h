#pragma once

#include <cstdint>

namespace mardo {

// Virtual-key codes of the two keys that make up the group modifier.
constexpr int VirtualKeyRightButton = 2;
constexpr int VirtualKeyShift = 16;

// 16-bit key states: the highest bit says "down now", the lowest "pressed
// since the previous query".
constexpr std::int16_t KeyDownAndNewlyPressed = -32767; // 0x8001
constexpr std::int16_t KeyDownAlreadyReported = -32768; // 0x8000
constexpr std::int16_t KeyUp = 0;

// The asynchronous state of a key or mouse button, read at each channel
// selection. Tests inject their own.
class KeyStateSource {
public:
    virtual ~KeyStateSource() = default;
    virtual std::int16_t asyncKeyState(int virtualKey) = 0;
};

// Turns "down now" samples into key states: the first query that finds the
// key down reports it as newly pressed, later ones while it stays down do not.
class PressLatch {
public:
    std::int16_t query(bool downNow)
    {
        const bool newlyPressed = downNow && !wasDown_;
        wasDown_ = downNow;
        if (!downNow)
            return KeyUp;
        return newlyPressed ? KeyDownAndNewlyPressed : KeyDownAlreadyReported;
    }

private:
    bool wasDown_ = false;
};

// Shift and the right mouse button as the window system sees them now.
class QtKeyStateSource : public KeyStateSource {
public:
    std::int16_t asyncKeyState(int virtualKey) override;

private:
    PressLatch shift_;
    PressLatch rightButton_;
};

// Whether a selection is made with the group modifier: Shift, then the right
// mouse button, both read every time; only a newly pressed key counts.
bool GroupModifierHeld(KeyStateSource& keys);

} // namespace mardo

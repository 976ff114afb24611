#pragma once

#include <QObject>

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

// Shift and the right mouse button as this program sees them: an event
// filter on the whole application notes every press and release, so a press
// between two selections counts even when the key is down at both. Each
// query reports "down now" and "pressed since the previous query", and
// clears the latter.
class QtKeyStateSource : public QObject, public KeyStateSource {
public:
    QtKeyStateSource();
    ~QtKeyStateSource() override;

    std::int16_t asyncKeyState(int virtualKey) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        bool down = false;
        bool pressedSinceQuery = false;
        void press()
        {
            down = true;
            pressedSinceQuery = true;
        }
        std::int16_t query();
    };

    Key shift_;
    Key rightButton_;
};

// Whether a selection is made with the group modifier: Shift, then the right
// mouse button, both read every time; only a newly pressed key counts.
bool GroupModifierHeld(KeyStateSource& keys);

} // namespace mardo

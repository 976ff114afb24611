#pragma once

#include <functional>
#include <string>

namespace mardo::net {

// One sender at a time for an outbox folder, across the threads of a program
// and across programs (the window forwarding live while mardo-decode
// forwards a file): whoever holds the turn takes a waiting frame, sends it
// and notes the answer, so no two senders post the same frame. The turn is
// an exclusive lock on a file of the folder, which the system lets go when a
// program dies.
class SendTurn {
public:
    // Opens (makes) the lock file in folder. Throws std::runtime_error.
    explicit SendTurn(const std::string& folder);
    ~SendTurn();
    SendTurn(const SendTurn&) = delete;
    SendTurn& operator=(const SendTurn&) = delete;

    // Waits for the turn; false when cancelled (may be empty) says so first.
    bool take(const std::function<bool()>& cancelled);
    void give();

private:
    int fd_ = -1;
    bool held_ = false;
};

// Holds the turn for a scope once taken.
class HeldTurn {
public:
    HeldTurn(SendTurn& turn, const std::function<bool()>& cancelled) : turn_(turn), held_(turn.take(cancelled)) {}
    ~HeldTurn()
    {
        if (held_)
            turn_.give();
    }
    HeldTurn(const HeldTurn&) = delete;
    HeldTurn& operator=(const HeldTurn&) = delete;
    explicit operator bool() const { return held_; }

private:
    SendTurn& turn_;
    bool held_;
};

} // namespace mardo::net

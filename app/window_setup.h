#pragma once

#include "connect_dialog.h"
#include "open_file_dialog.h"

#include "net/forwarding.h"
#include "view/key_state.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace mardo {

// What the main window is made with: the folders it reads and writes, and
// what stands in for the user's dialogs, the window system's key state and
// real waits where a test needs it to. Whatever is left empty is the real
// thing.
struct WindowSetup {
    // conf.ini and limits.ini, and where snapshots go without IMAGE_PATH:
    // the folder of the executable.
    QString programDirectory;
    // Forwarding's outbox; empty: the user's data folder.
    std::string outboxFolder;
    // Where fetched exports go; empty: the user's documents folder.
    QString documentsFolder;
    // The archive when conf.ini names none; empty: the one in the user's data folder.
    std::string defaultArchive;

    std::unique_ptr<KeyStateSource> keys;         // the group modifier; null: the window system
    std::unique_ptr<OpenFileDialog> openDialog;   // both File-open commands; null: Qt's
    std::unique_ptr<ConnectDialog> connectDialog; // the Live menu's; null: Qt's
    net::ForwardTuning forwardTuning;             // forwarding's timeouts and pauses
    // The fetch's wait before the server is asked again, on its thread;
    // false when cut short. Null: the real wait, cut short by Cancel.
    std::function<bool(std::chrono::milliseconds)> fetchPause;
};

} // namespace mardo

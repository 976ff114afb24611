#pragma once

#include "sources/kiss_server.h"

#include <optional>

class QWidget;

namespace mardo {

// Asks for the server of "Connect to KISS Server…", behind an interface so
// that tests can answer it.
class ConnectDialog {
public:
    virtual ~ConnectDialog() = default;
    // nullopt when cancelled.
    virtual std::optional<KissServerAddress> ask(QWidget* parent, const KissServerAddress& proposal) = 0;
};

// A small dialog with the host (HostText) and the port (PortText), OK only
// while both make an address.
class QtConnectDialog : public ConnectDialog {
public:
    std::optional<KissServerAddress> ask(QWidget* parent, const KissServerAddress& proposal) override;
};

} // namespace mardo

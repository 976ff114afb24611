#pragma once

#include <QString>

#include <optional>
#include <string_view>

class QWidget;

namespace mardo {

// Where a KISS TCP server listens.
struct KissServerAddress {
    QString host;
    int port = 0;

    // "host:port", an IPv6 host in brackets.
    QString text() const;
};

// "host:port" split at its last colon ("[::1]:8001" too); nullopt unless the
// host is not empty and the port is 1 to 65535.
std::optional<KissServerAddress> ParseKissServer(std::string_view text);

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

#include "connect_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>

#include <charconv>

namespace mardo {

QString KissServerAddress::text() const
{
    const QString shownHost = host.contains(':') ? "[" + host + "]" : host;
    return shownHost + ":" + QString::number(port);
}

std::optional<KissServerAddress> ParseKissServer(std::string_view text)
{
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    int number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535)
        return std::nullopt;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return KissServerAddress{QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())), number};
}

std::optional<KissServerAddress> QtConnectDialog::ask(QWidget* parent, const KissServerAddress& proposal)
{
    QDialog dialog(parent);
    dialog.setObjectName("ConnectDialog");
    dialog.setWindowTitle("Connect to KISS Server");
    auto* host = new QLineEdit(proposal.host, &dialog);
    host->setObjectName("HostText");
    auto* port = new QLineEdit(QString::number(proposal.port), &dialog);
    port->setObjectName("PortText");
    port->setValidator(new QIntValidator(1, 65535, port));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* layout = new QFormLayout(&dialog);
    layout->addRow("Host:", host);
    layout->addRow("Port:", port);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const auto enableOk = [&] {
        buttons->button(QDialogButtonBox::Ok)
            ->setEnabled(!host->text().trimmed().isEmpty() && port->hasAcceptableInput());
    };
    QObject::connect(host, &QLineEdit::textChanged, &dialog, enableOk);
    QObject::connect(port, &QLineEdit::textChanged, &dialog, enableOk);
    enableOk();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return KissServerAddress{host->text().trimmed(), port->text().toInt()};
}

} // namespace mardo

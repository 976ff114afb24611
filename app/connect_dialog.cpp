/*
 * Shows a modal dialog filled with a proposed KISS server address and returns the host and port
 * the user accepts, or nothing on cancel.
 */
#include "connect_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>

namespace mardo {

std::optional<KissServerAddress> QtConnectDialog::ask(QWidget* parent, const KissServerAddress& proposal)
{
    QDialog dialog(parent);
    dialog.setObjectName("ConnectDialog");
    dialog.setWindowTitle("Connect to KISS Server");
    auto* host = new QLineEdit(QString::fromStdString(proposal.host), &dialog);
    host->setObjectName("HostText");
    auto* port = new QLineEdit(QString::number(proposal.port), &dialog);
    port->setObjectName("PortText");
    // The validator takes only whole numbers 1 to 65535, so hasAcceptableInput is false for an
    // empty or out-of-range port.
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
    // Run once before exec so OK matches the proposal itself: an empty host or port 0 leaves it
    // disabled from the start.
    enableOk();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The host is trimmed here as it was when judged non-empty; toInt is in range because OK
    // required acceptable input.
    return KissServerAddress{host->text().trimmed().toStdString(), port->text().toInt()};
}

} // namespace mardo

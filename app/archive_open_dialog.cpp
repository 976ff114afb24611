/*
 * Shows the Open Archive form modally and returns what was chosen. The check lambda is connected
 * to all four fields and also run once before exec, so the first state is right. It enables From
 * and To only for "From - to", and Open only for a non-empty satellite and, for that range, valid
 * times with From before To. The satellite is returned trimmed and upper-cased; times only for the
 * from-to range.
 */
#include "archive_open_dialog.h"

#include "fetch_dialog.h"

#include "core/mardo_satellites.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace mardo {

std::optional<ArchiveChoice> QtArchiveOpenDialog::ask(QWidget* parent, const QString& satellite)
{
    QDialog dialog(parent);
    dialog.setObjectName("ArchiveOpenDialog");
    dialog.setWindowTitle("Open Archive");
    auto* call = new QComboBox(&dialog);
    call->setObjectName("ArchiveSatellite");
    call->setEditable(true);
    // A string_view carries its own size, so the text is read with an explicit length, not up to a
    // terminator.
    for (const std::string_view sign : MardoSatellites)
        call->addItem(QString::fromLatin1(sign.data(), static_cast<qsizetype>(sign.size())));
    // The box is editable, so a call not in the list can be typed.
    call->setCurrentText(satellite.trimmed().toUpper());

    auto* span = new QComboBox(&dialog);
    span->setObjectName("ArchiveRange");
    // Each item carries its ArchiveSpan as an int; fromTo and the result read it back.
    span->addItem("Last 24 hours", static_cast<int>(ArchiveSpan::LastDay));
    span->addItem("Last 7 days", static_cast<int>(ArchiveSpan::LastWeek));
    span->addItem("Last 30 days", static_cast<int>(ArchiveSpan::LastMonth));
    span->addItem("All", static_cast<int>(ArchiveSpan::All));
    span->addItem("From - to", static_cast<int>(ArchiveSpan::FromTo));
    // Index 2 is "Last 30 days", the same as ArchiveChoice's default LastMonth.
    span->setCurrentIndex(2);

    // The Fetch dialog's times: the last day up to now to begin with.
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Drops the milliseconds, e.g. 12:34:56.789 becomes 12:34:56, so the fields show whole
    // seconds.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    auto* from = new UtcTimeField(&dialog);
    from->setObjectName("ArchiveFrom");
    from->setDateTime(now.addDays(-1));
    auto* to = new UtcTimeField(&dialog);
    to->setObjectName("ArchiveTo");
    to->setDateTime(now);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText("&Open");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* layout = new QFormLayout(&dialog);
    // With the buddy set, the & letter in each label moves focus to its field.
    const auto row = [&](const char* text, QWidget* field) {
        auto* label = new QLabel(text, &dialog);
        label->setBuddy(field);
        layout->addRow(label, field);
    };
    row("&Satellite:", call);
    row("&Range:", span);
    row("&From (UTC):", from);
    row("&To (UTC):", to);
    layout->addRow(buttons);

    const auto fromTo = [span] { return span->currentData().toInt() == static_cast<int>(ArchiveSpan::FromTo); };
    const auto check = [&] {
        from->setEnabled(fromTo());
        to->setEnabled(fromTo());
        // Example: From 10:00, To 09:00 disables Open; equal times disable it too, since From must
        // be strictly earlier.
        const bool times =
            !fromTo() || (from->dateTime().isValid() && to->dateTime().isValid() && from->dateTime() < to->dateTime());
        buttons->button(QDialogButtonBox::Ok)->setEnabled(times && !call->currentText().trimmed().isEmpty());
    };
    QObject::connect(span, &QComboBox::currentIndexChanged, &dialog, check);
    QObject::connect(from, &UtcTimeField::dateTimeChanged, &dialog, check);
    QObject::connect(to, &UtcTimeField::dateTimeChanged, &dialog, check);
    QObject::connect(call, &QComboBox::currentTextChanged, &dialog, check);
    check();

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    ArchiveChoice choice{call->currentText().trimmed().toUpper(),
                         static_cast<ArchiveSpan>(span->currentData().toInt())};
    // For other ranges from and to stay default, invalid QDateTimes.
    if (choice.span == ArchiveSpan::FromTo) {
        choice.from = from->dateTime();
        choice.to = to->dateTime();
    }
    return choice;
}

} // namespace mardo

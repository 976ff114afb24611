#include "fetch_dialog.h"

#include "net/mardo_beacons.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

namespace mardo {

namespace {

QDateTimeEdit* utcEdit(const QDateTime& when, const QString& name, QWidget* parent)
{
    auto* edit = new QDateTimeEdit(parent);
    edit->setObjectName(name);
    edit->setTimeSpec(Qt::UTC);
    edit->setDisplayFormat("yyyy-MM-dd HH:mm:ss 'UTC'");
    edit->setCalendarPopup(true);
    edit->setDateTime(when);
    return edit;
}

} // namespace

FetchDialog::FetchDialog(const QString& satellite, QWidget* parent) : QDialog(parent)
{
    setObjectName("FetchDialog");
    setWindowTitle("Fetch from SatNOGS DB");
    satellite_ = new QComboBox(this);
    satellite_->setObjectName("FetchSatellite");
    satellite_->setEditable(true);
    for (const char* call : net::MardoCallSigns)
        satellite_->addItem(call);
    satellite_->setCurrentText(satellite.trimmed().toUpper());

    // By default the last day up to now.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    from_ = utcEdit(now.addDays(-1), "FetchFrom", this);
    to_ = utcEdit(now, "FetchTo", this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("Fetch");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // An empty time range asks for nothing.
    const auto check = [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)
            ->setEnabled(from_->dateTime() < to_->dateTime() && !satellite_->currentText().trimmed().isEmpty());
    };
    connect(from_, &QDateTimeEdit::dateTimeChanged, this, check);
    connect(to_, &QDateTimeEdit::dateTimeChanged, this, check);
    connect(satellite_, &QComboBox::currentTextChanged, this, check);

    auto* form = new QFormLayout(this);
    form->addRow("Satellite:", satellite_);
    form->addRow("From (UTC):", from_);
    form->addRow("To (UTC):", to_);
    form->addRow(buttons);
}

QString FetchDialog::satellite() const
{
    return satellite_->currentText().trimmed().toUpper();
}

QDateTime FetchDialog::from() const
{
    return from_->dateTime().toUTC();
}

QDateTime FetchDialog::to() const
{
    return to_->dateTime().toUTC();
}

} // namespace mardo

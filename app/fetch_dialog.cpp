/*
 * Builds the fetch dialog from an editable satellite list and two UtcTimeField line edits, whose
 * text is parsed again each time it is read. Each edit turns every text change into
 * dateTimeChanged, and on that signal the dialog checks again whether Fetch may be pressed.
 * satellite, from and to read the boxes only when they are called.
 */
#include "fetch_dialog.h"

#include "net/mardo_beacons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

namespace mardo {

namespace {

// setDateTime writes this form and the parse tries it first, so a time that is shown parses back
// to the same value.
constexpr const char* ShownForm = "yyyy-MM-dd HH:mm:ss";

UtcTimeField* utcEdit(const QDateTime& when, const QString& name, QWidget* parent)
{
    auto* edit = new UtcTimeField(parent);
    edit->setObjectName(name);
    edit->setDateTime(when);
    return edit;
}

} // namespace

UtcTimeField::UtcTimeField(QWidget* parent) : QLineEdit(parent)
{
    setPlaceholderText("YYYY-MM-DD HH:MM:SS");
    // The width fits the longest accepted text with four characters of margin.
    setMinimumWidth(fontMetrics().horizontalAdvance("0000-00-00 00:00:00 UTC") + 4 * fontMetrics().averageCharWidth());
    setToolTip("UTC; a date alone is its midnight");
    // Typed as a whole, not field by field: a date typed over the text is
    // taken as it reads.
    connect(this, &QLineEdit::textChanged, this, [this] { emit dateTimeChanged(dateTime()); });
}

void UtcTimeField::setDateTime(const QDateTime& when)
{
    setText(when.toUTC().toString(ShownForm));
}

QDateTime UtcTimeField::ParseUtcTime(const QString& text)
{
    // simplified collapses runs of whitespace, so extra spaces between date and time still match a
    // form.
    QString typed = text.simplified();
    // Checking "UTC" first keeps its final C from being mistaken for anything else; otherwise a
    // single trailing Z is dropped.
    if (typed.endsWith("UTC", Qt::CaseInsensitive))
        typed.chop(3);
    else if (typed.endsWith('Z', Qt::CaseInsensitive))
        typed.chop(1);
    typed = typed.trimmed();
    // Index 10 is the character right after yyyy-MM-dd. Changing a T there to a space lets the ISO
    // form match the space forms.
    if (typed.size() > 10 && (typed[10] == 'T' || typed[10] == 't'))
        typed[10] = ' ';
    // The forms go from longest to shortest, and the first valid one wins. A date alone gets
    // 00:00:00.
    for (const char* form : {ShownForm, "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        QDateTime when = QDateTime::fromString(typed, form);
        if (when.isValid()) {
            // fromString gives a local time. Setting the spec to UTC keeps the typed clock reading
            // as UTC instead of converting it.
            when.setTimeSpec(Qt::UTC);
            return when;
        }
    }
    // Anything else, including empty text, gives an invalid QDateTime, and that keeps Fetch
    // disabled.
    return {};
}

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
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Milliseconds are dropped because the fields show and parse whole seconds only.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    from_ = utcEdit(now.addDays(-1), "FetchFrom", this);
    to_ = utcEdit(now, "FetchTo", this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("Fetch");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // An empty time range asks for nothing.
    const auto check = [this, buttons] {
        // For example, from equal to to disables Fetch, and so does an unreadable time or a blank
        // satellite.
        buttons->button(QDialogButtonBox::Ok)
            ->setEnabled(from_->dateTime().isValid() && to_->dateTime().isValid() &&
                         from_->dateTime() < to_->dateTime() && !satellite_->currentText().trimmed().isEmpty());
    };
    connect(from_, &UtcTimeField::dateTimeChanged, this, check);
    connect(to_, &UtcTimeField::dateTimeChanged, this, check);
    connect(satellite_, &QComboBox::currentTextChanged, this, check);

    auto* form = new QFormLayout(this);
    form->addRow("Satellite:", satellite_);
    form->addRow("From (UTC):", from_);
    form->addRow("To (UTC):", to_);
    form->addRow(buttons);
}

QString FetchDialog::satellite() const
{
    // The same trimming and uppercasing as in the constructor, so start always gets the call in
    // one form.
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

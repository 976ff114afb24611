#include "limits_dialog.h"

#include "latin1_text.h"

#include "core/number_text.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace mardo {

namespace {

constexpr std::array<const char*, 4> PartNames{"RedLow", "YellowLow", "YellowHigh", "RedHigh"};
constexpr std::array<const char*, 4> PartCaptions{"Red low:", "Yellow low:", "Yellow high:", "Red high:"};

QString boundText(double bound)
{
    return std::isinf(bound) ? QString() : Latin1Text(GeneralNumberText(bound));
}

} // namespace

LimitsDialog::LimitsDialog(int channel, const ChannelBounds& bounds, const QString& satellite, bool satelliteHasOwn,
                           QWidget* parent)
    : QDialog(parent), channel_(channel), bounds_(bounds)
{
    setObjectName("LimitsDialog");
    const ChannelInfo& info = ChannelCatalogue.at(static_cast<std::size_t>(channel));
    setWindowTitle("Set Limits: " + Latin1Text(info.caption));

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const double parts[] = {bounds.redLow, bounds.yellowLow, bounds.yellowHigh, bounds.redHigh};
    const QString unit = info.unit.empty() ? QString() : " (" + Latin1Text(info.unit) + ")";
    for (std::size_t part = 0; part < boxes_.size(); ++part) {
        auto* box = new QLineEdit(boundText(parts[part]), this);
        box->setObjectName(PartNames[part]);
        box->setPlaceholderText("no limit");
        form->addRow(PartCaptions[part] + unit, box);
        boxes_[part] = box;
    }
    layout->addLayout(form);

    forSatellite_ = new QRadioButton("for " + satellite + " only", this);
    forSatellite_->setObjectName("ForSatellite");
    forAll_ = new QRadioButton("for all satellites", this);
    forAll_->setObjectName("ForAll");
    (satelliteHasOwn ? forSatellite_ : forAll_)->setChecked(true);
    layout->addWidget(forSatellite_);
    layout->addWidget(forAll_);

    problem_ = new QLabel(this);
    problem_->setObjectName("LimitsProblem");
    problem_->setWordWrap(true);
    problem_->hide();
    layout->addWidget(problem_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &LimitsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LimitsDialog::reject);
    layout->addWidget(buttons);
}

bool LimitsDialog::forAllSatellites() const
{
    return forAll_->isChecked();
}

void LimitsDialog::accept()
{
    // The same reading as the file's: the line as it would be written.
    std::string line(ChannelCatalogue.at(static_cast<std::size_t>(channel_)).caption);
    line += " = ";
    for (std::size_t part = 0; part < boxes_.size(); ++part)
        line += (part > 0 ? ", " : "") + boxes_[part]->text().trimmed().toStdString();
    const LimitsFile read = ParseLimits(line, "");
    if (!read.warnings.empty()) {
        // ":1: "line" is not four numbers; ignored" says what is wrong.
        QString reason = Latin1Text(read.warnings.front());
        reason = reason.mid(reason.indexOf('"', 0));
        reason.chop(QString("; ignored").size());
        problem_->setText(reason);
        problem_->show();
        return;
    }
    bounds_ = read.table.common()[static_cast<std::size_t>(channel_)];
    QDialog::accept();
}

} // namespace mardo

/*
 * A dialog for editing the four limit bounds of one channel, chosen from a list, and whether they
 * apply to one satellite or to all. choose fills the boxes and captions from the chosen channel's
 * stored bounds. accept parses them through BoundsProblem and closes only when no problem is
 * found, leaving the parsed bounds for the caller. An empty box means no bound.
 */
#include "limits_dialog.h"

#include "latin1_text.h"

#include "core/number_text.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

namespace mardo {

namespace {

// These arrays follow the order of the boxes and of the ChannelBounds fields redLow, yellowLow,
// yellowHigh, redHigh.
constexpr std::array<const char*, 4> PartNames{"RedLow", "YellowLow", "YellowHigh", "RedHigh"};
constexpr std::array<const char*, 4> PartCaptions{"Red low", "Yellow low", "Yellow high", "Red high"};

QString boundText(double bound)
{
    // An infinite bound shows as an empty box, so the "no limit" placeholder appears.
    return std::isinf(bound) ? QString() : Latin1Text(GeneralNumberText(bound));
}

// A bound as the limits file reads one: "." as decimal separator, a "+"
// allowed, nothing else around the number.
bool readBound(const QString& text, double& bound)
{
    QByteArray bytes = text.toLatin1();
    // from_chars takes no leading '+', so one is removed first.
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    const char* const end = bytes.constData() + bytes.size();
    const auto result = std::from_chars(bytes.constData(), end, bound);
    // The whole text must be read and finite: "1.5" passes, while "1,5" stops at the comma, "inf"
    // is not finite, and a lone "+" leaves nothing.
    return !bytes.isEmpty() && result.ec == std::errc{} && result.ptr == end && std::isfinite(bound);
}

} // namespace

QString BoundCaption(int part, std::string_view unit)
{
    // at throws for a part outside 0 to 3.
    QString caption = PartCaptions.at(static_cast<std::size_t>(part));
    if (!unit.empty())
        caption += " (" + Latin1Text(unit) + ")";
    return caption + ":";
}

QString BoundsProblem(const std::array<QString, 4>& texts, ChannelBounds& bounds)
{
    // Boxes left empty keep these defaults, which the isinf test below passes over.
    std::array<double, 4> parts{-ChannelBounds::None, -ChannelBounds::None, ChannelBounds::None, ChannelBounds::None};
    for (std::size_t part = 0; part < texts.size(); ++part) {
        const QString text = texts[part].trimmed();
        // The first unreadable box is reported, e.g. Yellow low: "abc" is not a number.
        if (!text.isEmpty() && !readBound(text, parts[part]))
            return QString("%1: \"%2\" is not a number").arg(PartCaptions[part], text);
    }
    // Each bound set lies at or above every one set before it.
    std::optional<std::size_t> highest;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        if (std::isinf(parts[part]))
            continue;
        // Each set bound is checked against the last set one, skipping empty boxes. Red low 10 and
        // yellow high 5, with yellow low empty, give "Yellow high: 5 is below red low 10".
        if (highest && parts[part] < parts[*highest])
            return QString("%1: %2 is below %3 %4")
                .arg(PartCaptions[part], texts[part].trimmed(), QString(PartCaptions[*highest]).toLower(),
                     texts[*highest].trimmed());
        highest = part;
    }
    // bounds is written only when every check passes.
    bounds = {parts[0], parts[1], parts[2], parts[3]};
    return {};
}

LimitsDialog::LimitsDialog(std::vector<LimitsChoice> choices, int chosen, const QString& satellite, QWidget* parent)
    : QDialog(parent), choices_(std::move(choices))
{
    setObjectName("LimitsDialog");
    // An empty list gets one default choice, so the combo box and choose always have an index 0.
    if (choices_.empty())
        choices_.push_back({});

    auto* layout = new QVBoxLayout(this);
    channelChoice_ = new QComboBox(this);
    channelChoice_->setObjectName("LimitsChannel");
    for (const LimitsChoice& choice : choices_)
        channelChoice_->addItem(Latin1Text(ChannelCatalogue.at(static_cast<std::size_t>(choice.channel)).caption));
    // With a single channel the combo box is hidden.
    channelChoice_->setVisible(choices_.size() > 1);
    layout->addWidget(channelChoice_);

    auto* form = new QFormLayout;
    for (std::size_t part = 0; part < boxes_.size(); ++part) {
        auto* box = new QLineEdit(this);
        box->setObjectName(PartNames[part]);
        box->setPlaceholderText("no limit");
        captions_[part] = new QLabel(this);
        captions_[part]->setBuddy(box);
        form->addRow(captions_[part], box);
        boxes_[part] = box;
    }
    layout->addLayout(form);

    forSatellite_ = new QRadioButton("for " + satellite + " only", this);
    forSatellite_->setObjectName("ForSatellite");
    forAll_ = new QRadioButton("for all satellites", this);
    forAll_->setObjectName("ForAll");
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

    // An out-of-range choice falls back to the first channel.
    if (chosen < 0 || chosen >= static_cast<int>(choices_.size()))
        chosen = 0;
    channelChoice_->setCurrentIndex(chosen);
    // choose is called directly because the connection is made after setCurrentIndex, so the first
    // fill happens once.
    choose(chosen);
    connect(channelChoice_, &QComboBox::currentIndexChanged, this, &LimitsDialog::choose);
}

void LimitsDialog::choose(int index)
{
    // The combo box reports -1 when it has no current item.
    if (index < 0)
        return;
    chosen_ = index;
    const LimitsChoice& choice = choices_.at(static_cast<std::size_t>(index));
    const ChannelInfo& info = ChannelCatalogue.at(static_cast<std::size_t>(choice.channel));
    setWindowTitle("Set Limits: " + Latin1Text(info.caption));
    const ChannelBounds& b = choice.bounds;
    const double parts[] = {b.redLow, b.yellowLow, b.yellowHigh, b.redHigh};
    for (std::size_t part = 0; part < boxes_.size(); ++part) {
        boxes_[part]->setText(boundText(parts[part]));
        captions_[part]->setText(BoundCaption(static_cast<int>(part), info.unit));
    }
    (choice.satelliteHasOwn ? forSatellite_ : forAll_)->setChecked(true);
    // A problem shown for the previous channel is hidden.
    problem_->hide();
}

int LimitsDialog::channel() const
{
    return choices_.at(static_cast<std::size_t>(chosen_)).channel;
}

bool LimitsDialog::forAllSatellites() const
{
    return forAll_->isChecked();
}

void LimitsDialog::accept()
{
    std::array<QString, 4> texts;
    for (std::size_t part = 0; part < boxes_.size(); ++part)
        texts[part] = boxes_[part]->text();
    // On a problem the dialog stays open with the message shown.
    const QString problem = BoundsProblem(texts, bounds_);
    if (!problem.isEmpty()) {
        problem_->setText(problem);
        problem_->show();
        return;
    }
    QDialog::accept();
}

} // namespace mardo

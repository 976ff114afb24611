#include "ui_fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionFrame>

namespace mardo {

namespace {

QString firstInstalled(const QStringList& wanted)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    return wanted.last();
}

QFont pixelFont(const QString& family, int pixelSize, bool bold)
{
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace

QFont WindowFont(int pixelSize, bool bold)
{
    static const QString family =
        firstInstalled({"MS Sans Serif", "Microsoft Sans Serif", "Arial", "Liberation Sans", "DejaVu Sans"});
    return pixelFont(family, pixelSize, bold);
}

QFont ArialFont(int pixelSize)
{
    static const QString family = firstInstalled({"Arial", "Liberation Sans", "DejaVu Sans"});
    return pixelFont(family, pixelSize, false);
}

QFont ValueFont(int room, const QStringList& widest)
{
    static const QString family =
        firstInstalled({"Liberation Sans Narrow", "DejaVu Sans Condensed", WindowFont().family()});
    constexpr int NarrowestStretch = 50; // percent of the regular face's width
    constexpr int SmallestPixelSize = 7;
    QFont font = pixelFont(family, WindowFont().pixelSize(), false);
    const auto fits = [&](const QFont& candidate) {
        const QFontMetrics metrics(candidate);
        for (const QString& text : widest) {
            // The line edit keeps a pixel for the cursor past the text.
            if (metrics.horizontalAdvance(text) + 1 > room)
                return false;
        }
        return true;
    };
    if (fits(font))
        return font;
    // Stretch counts from the regular face's width, so the one that fits is
    // narrower than the narrow face itself. Texts only narrow as the stretch
    // falls: the widest stretch that fits is found by halving.
    const auto fitsAt = [&](int stretch) {
        QFont candidate = font;
        candidate.setStretch(stretch);
        return fits(candidate);
    };
    if (fitsAt(NarrowestStretch)) {
        int fitting = NarrowestStretch;
        int tooWide = QFont::Unstretched;
        while (tooWide - fitting > 1) {
            const int middle = (fitting + tooWide) / 2;
            (fitsAt(middle) ? fitting : tooWide) = middle;
        }
        font.setStretch(fitting);
        return font;
    }
    font.setStretch(NarrowestStretch);
    while (!fits(font) && font.pixelSize() > SmallestPixelSize)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

int LineEditTextRoom(const QLineEdit& box)
{
    // What QLineEdit itself lays its text into: the style's contents
    // rectangle less the text margins and its fixed 2 px each side.
    constexpr int LineEditMargin = 2;
    QStyleOptionFrame option;
    option.initFrom(&box);
    option.rect = box.rect();
    option.lineWidth = box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = box.style()->subElementRect(QStyle::SE_LineEditContents, &option, &box);
    return contents.marginsRemoved(box.textMargins()).width() - 2 * LineEditMargin;
}

void ShrinkFontToFit(QLabel* label)
{
    constexpr int SmallestPixelSize = 7;
    QFont font = label->font();
    const auto fits = [label](const QFont& candidate) {
        const QFontMetrics metrics(candidate);
        if (!label->wordWrap())
            return metrics.horizontalAdvance(label->text()) <= label->width();
        const QRect needed = metrics.boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, label->text());
        return needed.height() <= label->height();
    };
    while (!fits(font) && font.pixelSize() > SmallestPixelSize)
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
}

} // namespace mardo

#include "ui_fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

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

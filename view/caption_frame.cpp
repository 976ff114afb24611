/*
 * A QGroupBox that paints itself: an etched border of a grey rectangle and a white one shifted by
 * a pixel, and the title over the top edge in a settable colour on a patch of window background.
 * The constructor fills the inside with WindowBackground.
 */
#include "caption_frame.h"

#include "window_colours.h"

#include <QPainter>

namespace mardo {

namespace {

const QColor EtchShadow{160, 160, 160};
constexpr int CaptionLeft = 8;
constexpr int CaptionPadding = 2;

} // namespace

CaptionFrame::CaptionFrame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent)
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, WindowBackground);
    setPalette(background);
}

void CaptionFrame::setCaptionColour(const QColor& colour)
{
    captionColour_ = colour;
    // Repaint so the new colour shows at once.
    update();
}

void CaptionFrame::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // The border starts half a text line down, so its top edge runs through the caption's middle.
    const QRect border = rect().adjusted(0, metrics.height() / 2, -1, -1);
    painter.setPen(EtchShadow);
    painter.drawRect(border.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::white);
    painter.drawRect(border.adjusted(1, 1, 0, 0));

    if (title().isEmpty())
        return;
    const QRect caption(CaptionLeft, 0, metrics.horizontalAdvance(title()) + 2 * CaptionPadding, metrics.height());
    // The window colour behind the caption hides the border there, with CaptionPadding pixels to
    // each side.
    painter.fillRect(caption, palette().window());
    painter.setPen(captionColour_);
    painter.setFont(font());
    painter.drawText(caption, Qt::AlignCenter, title());
}

} // namespace mardo

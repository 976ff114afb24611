/*
 * A line edit whose text, when too wide, is painted shortened instead of clipped. shownText first
 * tries to elide only the folders between the first and last separator, and otherwise cuts the
 * end. paintEvent paints that shortened text in place of the line edit's own drawing. The tooltip
 * always carries the full text, and a left release with no selection emits clicked.
 */
#include "status_line.h"

#include "ui_fonts.h"

#include <QMouseEvent>
#include <QPainter>

namespace mardo {

StatusLine::StatusLine(QWidget* parent) : QLineEdit(parent)
{
    // The tooltip follows every text change, so the full text stays readable however it is
    // painted.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { setToolTip(text); });
}

QString StatusLine::shownText() const
{
    const QString whole = text();
    const QFontMetrics metrics = fontMetrics();
    const int room = LineEditTextRoom(*this) - 1; // a pixel for the cursor
    if (metrics.horizontalAdvance(whole) <= room)
        return whole;
    // The folders between the path's first and last separator give way.
    const auto separator = [](QChar c) { return c == '/' || c == '\\'; };
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (separator(whole[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // There must be at least one character between the separators. For "C:/a/b/f.txt", first is 2
    // and last is 6, so the head is "C:/", the tail is "/f.txt", and "a/b" is elided to fit what
    // is left.
    if (first >= 0 && last > first + 1) {
        const QString head = whole.left(first + 1);
        const QString tail = whole.mid(last);
        const int left = room - metrics.horizontalAdvance(head) - metrics.horizontalAdvance(tail);
        // If not even an ellipsis fits between head and tail, the path form is dropped and the
        // text is cut at the end instead.
        if (left >= metrics.horizontalAdvance(QChar(0x2026)))
            return head + metrics.elidedText(whole.mid(first + 1, last - first - 1), Qt::ElideMiddle, left) + tail;
    }
    return metrics.elidedText(whole, Qt::ElideRight, room); // the beginning, at least
}

void StatusLine::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    // A text that fits goes through QLineEdit, which keeps the cursor and selection; the custom
    // painting below draws neither.
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // Where QLineEdit would put its text: 2 px in, centred in height.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    const QMargins margins = textMargins();
    painter.drawText(rect().adjusted(2 + margins.left(), margins.top(), -2 - margins.right(), -margins.bottom()),
                     Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void StatusLine::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class runs first so that hasSelectedText already reflects the selection this
    // release ended.
    QLineEdit::mouseReleaseEvent(event);
    // A drag that selected text is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !hasSelectedText())
        emit clicked();
}

} // namespace mardo

/*
 * Shows a MessageLog as read-only, selectable text with one formatted line per entry. The whole
 * text is rebuilt on every changed signal of the log, which is held by reference and so must
 * outlive the window.
 */
#include "messages_window.h"

#include "message_log.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mardo {

MessagesWindow::MessagesWindow(const MessageLog& log, QWidget* parent) : QDialog(parent), log_(log)
{
    setObjectName("MessagesWindow");
    setWindowTitle("Messages");
    setSizeGripEnabled(true);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("MessagesText");
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth); // a long message reads whole
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    resize(640, 300);
    // Connecting before the first reload means no message added after construction is missed.
    connect(&log_, &MessageLog::changed, this, &MessagesWindow::reload);
    reload();
}

void MessagesWindow::reload()
{
    QStringList lines;
    lines.reserve(log_.entries().size());
    for (const MessageLog::Entry& entry : log_.entries())
        lines += MessageLog::line(entry);
    QScrollBar* bar = text_->verticalScrollBar();
    // Read before setPlainText replaces the text: a user at the bottom stays pinned to the newest
    // line, while one scrolled up keeps the same offset.
    const bool atEnd = bar->value() == bar->maximum();
    const int kept = bar->value();
    text_->setPlainText(lines.join('\n'));
    // The newest message in sight, unless the user has scrolled back.
    bar->setValue(atEnd ? bar->maximum() : kept);
}

} // namespace mardo

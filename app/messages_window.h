#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace mardo {

class MessageLog;

// File > "Messages": every message of the run, whole, each with its time,
// newest last. The text can be selected and copied; the window follows the
// log while it is open.
class MessagesWindow : public QDialog {
    Q_OBJECT
public:
    explicit MessagesWindow(const MessageLog& log, QWidget* parent = nullptr);

    QPlainTextEdit* text() const { return text_; }

private:
    void reload();

    const MessageLog& log_;
    QPlainTextEdit* text_ = nullptr;
};

} // namespace mardo

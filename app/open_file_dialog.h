#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>

class QWidget;

namespace mardo {

// The user's answer to the open dialog.
struct OpenDialogAnswer {
    bool chosen = false; // false: cancelled
    QStringList paths;   // full paths of the chosen files
};

// The open dialog of the two File commands, behind an interface so that tests
// can answer it.
class OpenFileDialog {
public:
    virtual ~OpenFileDialog() = default;
    // filter in Qt's form: "Log Files (*.kss);;All Files (*.*)".
    virtual OpenDialogAnswer ask(QWidget* parent, const QString& filter) = 0;
};

// Qt's own dialog (the same on every desktop): existing files, several at
// once, no title. It opens in the folder of the last file chosen while the
// program runs (nothing is kept between runs), before the first choice in
// that of lastInput (a file of the command line, say).
class QtOpenFileDialog : public OpenFileDialog {
public:
    explicit QtOpenFileDialog(std::function<QString()> lastInput = {}) : lastInput_(std::move(lastInput)) {}
    OpenDialogAnswer ask(QWidget* parent, const QString& filter) override;

private:
    std::function<QString()> lastInput_;
    QString lastDirectory_;
};

// "Log Files (*.kss)|*.kss|All Files (*.*)|*.*" in Qt's form
// "Log Files (*.kss);;All Files (*.*)".
QString QtNameFilters(std::string_view pipeSeparated);

// The length of the answer as a dialog that returns one text gives it: one
// file as its full path; several as the folder, then each file name, every
// piece after the first preceded by one separator character.
qsizetype AnswerLength(const QStringList& paths);

} // namespace mardo

#include "open_file_dialog.h"

#include "view/latin1_text.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace mardo {

OpenDialogAnswer QtOpenFileDialog::ask(QWidget* parent, const QString& filter)
{
    QFileDialog dialog(parent);
    dialog.setObjectName("CommonDialog1");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(filter.split(";;"));
    if (!lastDirectory_.isEmpty())
        dialog.setDirectory(lastDirectory_);
    else if (const QString input = lastInput_ ? lastInput_() : QString(); !input.isEmpty())
        dialog.setDirectory(QFileInfo(input).absolutePath());

    OpenDialogAnswer answer;
    if (dialog.exec() != QDialog::Accepted)
        return answer;
    answer.chosen = true;
    answer.paths = dialog.selectedFiles();
    // The folder of the files, also when a path was typed into the name box
    // while the dialog showed another folder.
    if (!answer.paths.isEmpty())
        lastDirectory_ = QFileInfo(answer.paths.back()).absolutePath();
    return answer;
}

QString QtNameFilters(std::string_view pipeSeparated)
{
    const QStringList pieces = Latin1Text(pipeSeparated).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        const QString& description = pieces[i];
        QString patterns = pieces[i + 1];
        patterns.replace(';', ' ');
        // Qt reads the patterns from the parentheses of the description.
        filters << (description.contains('(' + patterns + ')') ? description : description + " (" + patterns + ')');
    }
    return filters.join(";;");
}

qsizetype AnswerLength(const QStringList& paths)
{
    if (paths.size() == 1)
        return paths.front().size();
    if (paths.isEmpty())
        return 0;
    const QString folder = QFileInfo(paths.front()).absolutePath();
    qsizetype length = folder.size();
    for (const QString& path : paths) {
        const QFileInfo file(path);
        // A file from another folder would need its whole path.
        length += 1 + (file.absolutePath() == folder ? file.fileName().size() : path.size());
    }
    return length;
}

} // namespace mardo

/*
 * Reads a limits file into a parsed table, gives the view the bounds for the satellite shown,
 * counts records out of limits, and rewrites the file from a dialog. load comes first: it sets
 * path_, which is where saves go, and file_, and it keeps the file's warnings in fileWarning_
 * until recordsOutText appends them once. saveLimits reads the file's text from disk again and
 * edits one channel's line. It writes the result atomically, then reparses it, resets the tally
 * and calls applyToView, so the table, view and count all follow the text just written.
 */
#include "limits_commands.h"

#include "file_path_text.h"

#include "core/config_location.h"
#include "core/decoder_host.h"
#include "core/file_error.h"
#include "core/limits_file_edit.h"
#include "export/atomic_file.h"
#include "view/limits_dialog.h"
#include "view/record_view.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <vector>

namespace mardo {

namespace {

// The file's text, empty when there is none yet.
std::optional<std::string> readText(const QString& path, QString& failure)
{
    // A missing file counts as empty text, not as a failure, so a first save creates it. Only a
    // file that exists but cannot be opened gives nullopt with failure set.
    QFile file(path);
    if (!file.exists())
        return std::string();
    if (!file.open(QIODevice::ReadOnly)) {
        failure = "could not read " + path + ": " + file.errorString();
        return std::nullopt;
    }
    return file.readAll().toStdString();
}

} // namespace

LimitsCommands::LimitsCommands(LimitsParts parts, QObject* parent) : QObject(parent), w_(parts)
{
    action_ = new QAction("Set Limits\u2026", this);
    action_->setObjectName("SetLimits");
    connect(action_, &QAction::triggered, this, [this] { setLimitsCommand(); });
}

void LimitsCommands::load(const QString& path)
{
    path_ = path;
    file_.reset();
    fileWarning_.clear();
    tally_.reset();
    // file_ stays unset here, so inForce() is false, the view gets nullptr and recordsOutText
    // returns empty.
    if (!QFileInfo::exists(path)) {
        // Nothing to read: a first "Set Limits…" makes the user's own file.
        path_ = FilePathText(LimitsFilePath({}));
        return;
    }
    QString failure;
    const std::optional<std::string> text = readText(path, failure);
    // On a read failure file_ stays unset, so no limits apply, but path_ keeps this path for later
    // saves.
    if (!text) {
        emit message(failure);
        return;
    }
    // The parser gets only the file's name, not its full path.
    file_ = ParseLimits(*text, QFileInfo(path).fileName().toStdString());
    QStringList lines;
    for (const std::string& warning : file_->warnings)
        lines << QString::fromStdString(warning);
    // Warnings are joined with "; ", so two warnings "a" and "b" show as "a; b".
    fileWarning_ = lines.join("; ");
    // Past the first hundred the file's lines are only counted.
    if (file_->moreWarnings > 0)
        fileWarning_ += QString(" (and %1 more)").arg(file_->moreWarnings);
    if (!fileWarning_.isEmpty())
        emit message(fileWarning_);
}

void LimitsCommands::applyToView()
{
    satellite_ = w_.host.satelliteText();
    // The view holds a pointer into file_'s table. saveLimits replaces file_ and then calls this
    // again, so the view gets a pointer into the new table.
    w_.view.setLimits(file_ ? &file_->table.forSatellite(satellite_) : nullptr);
}

QString LimitsCommands::recordsOutText()
{
    if (!file_)
        return {};
    // The bounds come from the satellite shown at this call, not from satellite_. std::exchange
    // below empties fileWarning_, so the warnings follow only the first count after a load.
    QString text = QString::fromStdString(
        RecordsOutOfLimitsText(tally_.update(w_.state, file_->table.forSatellite(w_.host.satelliteText()))));
    // The file's status replaces the one of the limits file read at start:
    // its bad lines come with the first count.
    if (!fileWarning_.isEmpty())
        text += "; " + std::exchange(fileWarning_, {});
    return text;
}

LimitsDialog* LimitsCommands::setLimitsCommand()
{
    const int selected = w_.view.SelectedChannel();
    const std::string satellite = w_.host.satelliteText();
    // A copy of the table; without a file, an empty LimitsTable supplies the choices.
    const LimitsTable table = file_ ? file_->table : LimitsTable();
    // A group chart offers each of its channels, the one clicked first.
    std::vector<int> channels{selected};
    if (const auto& group = w_.view.chartedGroup())
        channels.assign(group->begin(), group->end());
    std::vector<LimitsChoice> choices;
    for (int channel : channels)
        choices.push_back({channel, table.forSatellite(satellite)[static_cast<std::size_t>(channel)],
                           table.sectionSets(satellite, channel)});
    // This is the index of the selected channel within channels. For example, a group {4, 5, 6}
    // with channel 5 selected gives 1.
    const auto chosen = std::find(channels.begin(), channels.end(), selected) - channels.begin();
    auto* dialog = new LimitsDialog(std::move(choices), static_cast<int>(chosen), QString::fromStdString(satellite),
                                    w_.dialogParent);
    // The dialog deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { saveLimits(dialog->channel(), dialog->bounds(), dialog->forAllSatellites()); });
    // open() returns at once, so saving happens only in the accepted handler above.
    dialog->open();
    return dialog;
}

bool LimitsCommands::saveLimits(int channel, const ChannelBounds& bounds, bool forAllSatellites)
{
    QString failure;
    // The file is read again rather than rebuilt from file_, so changes made to it since load are
    // kept. A missing file reads as empty and is created.
    const std::optional<std::string> text = readText(path_, failure);
    if (!text) {
        emit message(failure);
        return false;
    }
    const std::string satellite = w_.host.satelliteText();
    const std::string written = WithChannelBounds(*text, forAllSatellites ? "" : satellite, channel, bounds);
    try {
        // mkpath creates the parent folder, which is needed when path_ is the user's own file and
        // has never been written.
        QDir().mkpath(QFileInfo(path_).absolutePath());
        WriteFileAtomically(FilePathBytes(path_), written);
    } catch (const FileError& error) {
        emit message(FilePathText(error.what()));
        return false;
    }
    // The written text is parsed directly instead of being read back. The tally is reset, so the
    // next count checks every record against the new bounds.
    file_ = ParseLimits(written, QFileInfo(path_).fileName().toStdString());
    tally_.reset();
    applyToView();
    emit limitsChanged();
    QString status = path_ + " has been written";
    // sectionSets looks at the reparsed table, so this note reflects the file as it was written.
    if (forAllSatellites && file_->table.sectionSets(satellite, channel))
        status += QString::fromStdString("; " + satellite + " keeps its own line for this channel");
    emit message(status);
    return true;
}

} // namespace mardo

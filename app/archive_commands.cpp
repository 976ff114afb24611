#include "archive_commands.h"

#include "file_commands.h"
#include "main_window.h"
#include "sorted_path_list.h"
#include "window_commands.h"

#include "archive/archive_settings.h"
#include "archive/archive_store.h"
#include "archive/archive_writer.h"
#include "core/file_error.h"
#include "sources/input_format.h"
#include "sources/tap_input.h"

#include <QAction>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>

#include <vector>

namespace mardo {

namespace {

QString withThousands(long long number)
{
    QLocale english(QLocale::English);
    english.setNumberOptions(QLocale::DefaultNumberOptions);
    return english.toString(number);
}

} // namespace

ArchiveCommands::ArchiveCommands(MainWindow& window, std::string settingsFile)
    : window_(window), settingsFile_(std::move(settingsFile))
{
    addToArchive_ = new QAction("Add to &Archive", this);
    addToArchive_->setObjectName("MnuFileAddToArchive");
    if (auto* file = window_.menuBar()->findChild<QMenu*>("MnuFile"))
        file->insertAction(window_.actions().MenuFileExit, addToArchive_);
    connect(addToArchive_, &QAction::triggered, this, &ArchiveCommands::add);
}

ArchiveCommands::~ArchiveCommands()
{
    if (run_.joinable())
        run_.join();
}

void ArchiveCommands::add()
{
    if (running()) {
        window_.showStatus("adding to the archive is under way");
        return;
    }
    // The list's files, or the live recording that is the input.
    std::vector<std::string> inputs;
    for (const QString& path : window_.fileList()->paths())
        inputs.push_back(path.toStdString());
    if (inputs.empty() && !window_.state().CurrentInputPath.empty())
        inputs.push_back(window_.state().CurrentInputPath);
    if (inputs.empty()) {
        window_.showStatus("no input file");
        return;
    }
    if (run_.joinable())
        run_.join();
    const std::string archivePath = archive::ArchivePath(std::nullopt, archive::ReadArchiveSettings(settingsFile_));
    const InputFormat lastFormat = window_.commands().files().lastFormat();
    window_.showStatus("adding to the archive");
    done_ = false;
    run_ = std::thread([this, inputs, archivePath, lastFormat] {
        QString status;
        try {
            archive::Archive store(archivePath);
            long long frames = 0;
            long long added = 0;
            for (const std::string& input : inputs) {
                const InputFormat format = FormatOfName(input).value_or(SniffFormat(input).value_or(lastFormat));
                archive::ArchiveWriter writer(store, input);
                TapInput(format, input, writer);
                writer.flush();
                frames += writer.frames();
                added += writer.added();
            }
            const QString name = inputs.size() == 1 ? QFileInfo(QString::fromStdString(inputs.front())).fileName()
                                                    : QString("%1 files").arg(inputs.size());
            status = QString("%1: %2 frames, %3 new -> archive").arg(name, withThousands(frames), withThousands(added));
        } catch (const archive::ArchiveError& error) {
            status = QString::fromStdString(error.what());
        } catch (const FileError& error) {
            status = QString::fromStdString(error.what());
        }
        done_ = true;
        QMetaObject::invokeMethod(
            this, [this, status] { ended(status); }, Qt::QueuedConnection);
    });
}

void ArchiveCommands::ended(const QString& status)
{
    window_.showStatus(status);
    if (run_.joinable())
        run_.join();
}

} // namespace mardo

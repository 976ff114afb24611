// The window opening 30 days of a satellite's history from the station's
// archive, against opening a KISS log of the same records (the bytes the
// archive gives for the range, written to a file), offscreen, MAX_RECORDS = 0.
// Each open to rest (decoded, every record shown, events handled), by turns,
// ROUNDS times; wall-clock milliseconds, the median of each and their ratio.
//
// archive_open_bench ARCHIVE [SATELLITE [ROUNDS]]: "now" is a second after
// the satellite's last receive time held.

#include "bench_setup.h"
#include "paint_watch.h"

#include "app/archive_open_command.h"
#include "app/main_window.h"
#include "app/open_file_dialog.h"
#include "app/window_commands.h"
#include "archive/archive_log_source.h"
#include "archive/archive_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace mardo;
using namespace mardo::bench;

namespace {

// Times how long the window takes to open the last 30 days of one satellite from the archive,
// against opening a KISS log that holds the same range, with the two taking turns each round. It
// first reads the archive read-only to find the satellite's last receive time, sets "now" one
// second after it, and writes the archive's bytes for the 30 days before that to month.kss. The
// window's file dialog always answers month.kss, and the archive command picks the last month with
// a clock fixed at that "now", so both opens cover the same span. The exit status is 1 when the
// two opens show different record counts.
constexpr std::int64_t DayMs = 24LL * 3600 * 1000;

// Accepts every ask with the one path it was given, so File Open reaches month.kss without a user.
class FixedAnswerDialog : public OpenFileDialog {
public:
    explicit FixedAnswerDialog(QString path) : path_(std::move(path)) {}
    OpenDialogAnswer ask(QWidget*, const QString&) override { return {true, {path_}}; }

private:
    QString path_;
};

// Always chooses this satellite with ArchiveSpan::LastMonth and leaves both other fields empty.
class LastMonthDialog : public ArchiveOpenDialog {
public:
    explicit LastMonthDialog(QString satellite) : satellite_(std::move(satellite)) {}
    std::optional<ArchiveChoice> ask(QWidget*, const QString&) override
    {
        return ArchiveChoice{satellite_, ArchiveSpan::LastMonth, {}, {}};
    }

private:
    QString satellite_;
};

// With an even count this takes the upper middle value: four sorted values give index 2.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QuietOffscreenNotices();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: archive_open_bench ARCHIVE [SATELLITE [ROUNDS]]\n");
        return 2;
    }
    const std::string archiveFile = argv[1];
    const std::string satellite = argc > 2 ? argv[2] : "T1OFK";
    // A count below 1, such as "0", becomes 1, so median() always has a value to pick.
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    QTemporaryDir work;
    // The range the window opens, as a KISS log.
    std::int64_t nowMs = 0;
    long long held = 0;
    {
        archive::Archive store(archiveFile, archive::Archive::Access::ReadOnly);
        const archive::RangeFacts all = store.facts(archive::ArchiveRange{satellite, {}, {}});
        // With no receive time there is nothing to set "now" from, so no range can be written.
        if (!all.lastMs) {
            std::fprintf(stderr, "archive_open_bench: no %s frame with a receive time\n", satellite.c_str());
            return 1;
        }
        held = all.frames;
        // One second past the last frame puts that frame inside the range. For example, a lastMs
        // of 1,000,000 gives a start of 1,001,000 - 30 * DayMs, with no end.
        nowMs = *all.lastMs + 1000;
        const std::string bytes =
            archive::ArchiveLogBytes(store, archive::ArchiveRange{satellite, nowMs - 30 * DayMs, std::nullopt});
        QFile log(work.filePath("month.kss"));
        if (!log.open(QIODevice::WriteOnly) || log.write(bytes.data(), static_cast<qint64>(bytes.size())) < 0)
            return 1;
    }

    QFile settings(work.filePath("conf.ini"));
    if (!settings.open(QIODevice::WriteOnly) || settings.write("MAX_RECORDS = 0\r\n") < 0)
        return 1;
    settings.close();
    WindowSetup setup = BenchSetup(work.path());
    setup.defaultArchive = archiveFile; // conf.ini names none
    setup.openDialog = std::make_unique<FixedAnswerDialog>(work.filePath("month.kss"));
    MainWindow window(std::move(setup));
    ArchiveOpenCommand& command = *window.findChild<ArchiveOpenCommand*>();
    command.setDialog(std::make_unique<LastMonthDialog>(QString::fromStdString(satellite)));
    command.setDocumentsFolder(work.filePath("documents"));
    // The command's last month must end at the same nowMs that the log was cut at, or the two
    // record counts would differ.
    command.setClock([nowMs] { return nowMs; });
    window.show();
    // The condition never holds, so events run for the whole limit and the window has settled
    // before any timing starts.
    RunEventsUntil([] { return false; }, 300);

    QElapsedTimer clock;
    clock.start();
    // Covers the time from the trigger until decoding stops (or 600,000 runs out) and the queue is
    // idle, in ms. It also stores the record count the window then shows.
    const auto toRest = [&](const auto& open, int& records) {
        const qint64 at = clock.nsecsElapsed();
        open();
        RunEventsUntil([&] { return !window.commands().files().decoding(); }, 600'000);
        RunEventsUntilIdle();
        records = window.state().RecordCount;
        return static_cast<double>(clock.nsecsElapsed() - at) / 1e6;
    };
    std::vector<double> logMs;
    std::vector<double> archiveMs;
    int logRecords = 0;
    int archiveRecords = 0;
    // Taking turns makes any slow spell of the machine fall on both kinds of open.
    for (int round = 0; round < rounds; ++round) {
        logMs.push_back(toRest([&] { window.actions().MenuFileOpen->trigger(); }, logRecords));
        archiveMs.push_back(toRest([&] { command.open(); }, archiveRecords));
    }

    std::printf("archive: %s, %lld frames of %s\n", archiveFile.c_str(), held, satellite.c_str());
    std::printf("30 days: %d records from the archive, %d from the log (%lld bytes)\n", archiveRecords, logRecords,
                static_cast<long long>(QFile(work.filePath("month.kss")).size()));
    std::printf("open to rest, median of %d: log %.1f ms, archive %.1f ms, ratio %.2f\n", rounds, median(logMs),
                median(archiveMs), median(archiveMs) / median(logMs));
    std::printf("each log:");
    for (const double ms : logMs)
        std::printf(" %.1f", ms);
    std::printf("\neach archive:");
    for (const double ms : archiveMs)
        std::printf(" %.1f", ms);
    std::printf("\n");
    return archiveRecords == logRecords ? 0 : 1;
}

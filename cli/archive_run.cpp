/*
 * Carries out the command line's archive actions: decoding one satellite's stored frames as if
 * they were a KISS log, adding input files or a SatNOGS DB export to the archive, and listing what
 * the archive holds. Each action first finds the archive file through ArchiveFileOf and then opens
 * an archive::Archive, read-only for decoding and listing and writable for adding. Adding goes
 * through AddFileToArchive, which feeds one file's frames into an ArchiveWriter and prints its
 * counts. Archive errors are caught in each action and become a line on standard error and exit
 * status 1.
 */
#include "archive_run.h"

#include "decode_input.h"
#include "fetch_options.h"
#include "fetch_run.h"
#include "program_directory.h"

#include "summary_line.h"

#include "archive/archive_log_source.h"
#include "archive/archive_settings.h"
#include "archive/archive_store.h"
#include "archive/archive_writer.h"
#include "core/config_location.h"
#include "core/file_error.h"
#include "sources/input_format.h"
#include "sources/tap_input.h"

#include <cstdio>
#include <filesystem>

namespace mardo::cli {

namespace {

// Turns an optional --since or --until text into milliseconds. No text gives nullopt. A parsed
// value of 60 seconds becomes 60000.
std::optional<std::int64_t> millisecondsOf(const std::optional<std::string>& when)
{
    if (!when)
        return std::nullopt;
    return static_cast<std::int64_t>(*ParseUtcTime(*when)) * 1000;
}

std::string dayTime(std::int64_t milliseconds)
{
    // Floors the division so that times before the epoch land on the right second. For example,
    // -1500 ms gives -1 - 1 = -2 s, 1500 ms gives 1 s and -1000 ms gives -1 s.
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0));
    std::tm fields{};
    // gmtime_r fills the fields in UTC, which matches the " UTC" that PrintArchiveInfo appends
    // after the span.
    gmtime_r(&seconds, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    return text;
}

} // namespace

std::string ArchiveFileOf(const CliOptions& options)
{
    // --config wins over conf.ini in the program directory. The settings are read even when
    // --archive is given, because ArchivePath receives both and chooses.
    const std::string conf = options.config ? *options.config : ConfigFilePath(ProgramDirectory(), "conf.ini");
    return archive::ArchivePath(options.archive, archive::ReadArchiveSettings(conf));
}

int DecodeFromArchive(const CliOptions& options, OutputClaims& claims, AlarmWatch* alarms, BeaconTap* overview)
{
    const std::string path = ArchiveFileOf(options);
    try {
        // Read-only: decoding never changes the archive.
        archive::Archive store(path, archive::Archive::Access::ReadOnly);
        // An absent --since or --until stays nullopt in the range rather than becoming a time.
        const archive::ArchiveRange range{options.satellite, millisecondsOf(options.since),
                                          millisecondsOf(options.until)};
        archive::ArchiveLogSource source(store, range);
        // A copy, so the caller's options stay as given while the archive path becomes the single
        // input used for output names and the summary line.
        CliOptions decode = options;
        decode.inputs = {path}; // no output replaces the archive
        return DecodeKissSource(decode, path, source, claims, alarms, overview);
    } catch (const archive::ArchiveError& error) {
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 1;
    }
}

void AddFileToArchive(archive::Archive& store, const std::string& file, InputFormat format, const std::string& source,
                      const CliOptions& options)
{
    // The writer tags every frame it adds with source: the normalized path, the input as typed, or
    // "SatNOGS DB".
    archive::ArchiveWriter writer(store, source);
    TapInput(format, file, writer);
    // The counts are read only after flush, which is the last step that touches the archive.
    writer.flush();
    if (!options.quiet)
        std::fprintf(stderr, "%s: %s frames, %s new -> archive\n", OneLineName(file).c_str(),
                     WithThousands(writer.frames()).c_str(), WithThousands(writer.added()).c_str());
}

int AddFilesToArchive(const CliOptions& options)
{
    const std::string path = ArchiveFileOf(options);
    // Held in an optional so that an open failure is caught on its own, and the one writable store
    // then lives across the whole loop.
    std::optional<archive::Archive> store;
    try {
        store.emplace(path);
    } catch (const archive::ArchiveError& error) {
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 1;
    }
    int status = 0;
    for (const std::string& input : options.inputs) {
        try {
            // The format is chosen in order: --format, then the file's name, then its first bytes.
            // A file that none of them identifies is skipped with status 1, and the loop goes on.
            std::optional<InputFormat> format = options.format;
            if (!format)
                format = FormatOfName(input);
            if (!format)
                format = SniffFormat(input);
            if (!format) {
                std::fprintf(stderr, "mardo-decode: %s\n", UnknownFormatText(input).c_str());
                status = 1;
                continue;
            }
            std::error_code error;
            // The non-throwing overload is used: when no absolute path can be had, the input's
            // text as typed becomes the source.
            const auto absolute = std::filesystem::absolute(input, error);
            AddFileToArchive(*store, input, *format, error ? input : absolute.lexically_normal().string(), options);
        } catch (const FileError& error) {
            std::fprintf(stderr, "mardo-decode: %s\n", error.what());
            status = 1;
        } catch (const archive::ArchiveError& error) {
            std::fprintf(stderr, "mardo-decode: %s\n", error.what());
            return 1;
        }
    }
    return status;
}

int AddFetchToArchive(const CliOptions& options, const std::string& exportFile)
{
    try {
        archive::Archive store(ArchiveFileOf(options));
        AddFileToArchive(store, exportFile, InputFormat::Satnogs, "SatNOGS DB", options);
        return 0;
    } catch (const FileError& error) {
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
    } catch (const archive::ArchiveError& error) {
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
    }
    // Reached only after one of the two errors has been printed.
    return 1;
}

int PrintArchiveInfo(const CliOptions& options)
{
    const std::string path = ArchiveFileOf(options);
    try {
        archive::Archive store(path, archive::Archive::Access::ReadOnly);
        const auto facts = store.facts();
        // An empty archive prints one "no frames" line and still returns 0.
        if (facts.empty())
            std::printf("%s: no frames\n", path.c_str());
        for (const archive::SatelliteFacts& satellite : facts) {
            // A satellite without a first receive time is shown without a span. When firstMs is
            // present, lastMs is read as present too.
            const std::string times = satellite.firstMs
                                          ? dayTime(*satellite.firstMs) + " - " + dayTime(*satellite.lastMs) + " UTC"
                                          : "no receive time";
            std::printf("%s: %s frames, %s beacons, %s, %s copies\n", satellite.satellite.c_str(),
                        WithThousands(satellite.frames).c_str(), WithThousands(satellite.beacons).c_str(),
                        times.c_str(), WithThousands(satellite.copies).c_str());
        }
        return 0;
    } catch (const archive::ArchiveError& error) {
        std::fprintf(stderr, "mardo-decode: %s\n", error.what());
        return 1;
    }
}

} // namespace mardo::cli

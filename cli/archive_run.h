#pragma once

#include "cli_options.h"
#include "limit_alarms.h"
#include "output_claims.h"

#include "archive/archive_store.h"
#include "core/telemetry_state.h"

#include <string>

namespace mardo::cli {

// The archive of this run: --archive, else ARCHIVE_FILE in conf.ini (or
// --config), else the user's data folder.
std::string ArchiveFileOf(const CliOptions& options);

// --from-archive: the satellite's frames of the range decoded as a KISS log
// of them, with the outputs and the summary line of an input. Returns the
// exit status: 1 when the archive cannot be read.
int DecodeFromArchive(const CliOptions& options, OutputClaims& claims, AlarmWatch* alarms, BeaconTap* overview);

// --to-archive INPUT...: each input's frames added by the reader of its
// format, with one line each on standard error: "pass.kss: 1,240 frames,
// 1,180 new -> archive". Returns the exit status: 1 when an input could not
// be read or the archive not written.
int AddFilesToArchive(const CliOptions& options);

// One file's frames added from source, its line said unless quiet. Throws
// FileError and ArchiveError.
void AddFileToArchive(archive::Archive& store, const std::string& file, InputFormat format, const std::string& source,
                      const CliOptions& options);

// After --fetch --to-archive: the export's frames added from "SatNOGS DB".
// Returns 1 when the archive could not be written, said on standard error.
int AddFetchToArchive(const CliOptions& options, const std::string& exportFile);

// --archive-info: one line per satellite on standard output.
int PrintArchiveInfo(const CliOptions& options);

} // namespace mardo::cli

#pragma once

#include "cli_options.h"

#include "archive/archive_store.h"
#include "archive/archive_writer.h"

#include <optional>
#include <string>

namespace mardo::cli {

// A live run's frames joining the archive as they arrive, from the source
// "live HOST:PORT". An archive that cannot be opened or written is said
// once; the run goes on without it.
class LiveArchive {
public:
    explicit LiveArchive(const CliOptions& options);

    // Where the reader hands every frame; none when the archive is off.
    FrameTap* tap();
    // What arrived together is committed together.
    void arrived();
    // "live 127.0.0.1:8001: 12 frames, 10 new -> archive"
    std::string summary() const;

private:
    void failed(const archive::ArchiveError& error);

    std::string source_;
    std::optional<archive::Archive> store_;
    std::optional<archive::ArchiveWriter> writer_;
    bool off_ = false;
};

} // namespace mardo::cli

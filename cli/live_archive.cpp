/*
 * Joins a live run's frames to the archive: the constructor opens the store and a writer on it,
 * tap() hands that writer to the frame reader, and arrived() flushes after each batch. Any
 * ArchiveError switches the archive off for the rest of the run, with one message.
 */
#include "live_archive.h"

#include "archive_run.h"
#include "fetch_run.h"

#include <cstdio>

namespace mardo::cli {

LiveArchive::LiveArchive(const CliOptions& options) : source_("live " + *options.kissTcp)
{
    try {
        store_.emplace(ArchiveFileOf(options));
        writer_.emplace(*store_, source_);
    } catch (const archive::ArchiveError& error) {
        failed(error);
    }
}

FrameTap* LiveArchive::tap()
{
    // If the constructor failed, writer_ may be empty; off_ is then set, so it is never
    // dereferenced.
    return off_ ? nullptr : &*writer_;
}

void LiveArchive::arrived()
{
    if (off_)
        return;
    try {
        writer_->flush();
    } catch (const archive::ArchiveError& error) {
        failed(error);
    }
}

std::string LiveArchive::summary() const
{
    if (!writer_)
        return source_ + ": no archive";
    return source_ + ": " + WithThousands(writer_->frames()) + " frames, " + WithThousands(writer_->added()) +
           " new -> archive";
}

void LiveArchive::failed(const archive::ArchiveError& error)
{
    off_ = true;
    std::fprintf(stderr, "mardo-decode: %s; the run goes on without the archive\n", error.what());
}

} // namespace mardo::cli

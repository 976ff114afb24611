#pragma once

#include "archive_open_dialog.h"
#include "decode_thread.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace mardo {

// An archive's range as the window's input, for any satellite: the times
// are fixed when it is opened ("the last 7 days" stays the week it was),
// none for an open end.
struct ArchiveInput {
    std::string file;
    std::optional<QDateTime> from; // none: from the first frame held
    std::optional<QDateTime> to;   // none: up to the last
    QDate openedOn;                // the last day of a range up to now
    QString folder;                // where its exports go
};

// A choice of the dialog made into an input at nowMs (UTC).
ArchiveInput ArchiveInputOf(const ArchiveChoice& choice, std::string file, QString folder, std::int64_t nowMs);

// The input opened for one satellite.
struct ArchiveOpening {
    DecodeJob job; // its path: folder/CALL-FROM-TO, which its exports are named after
    QString days;  // "2026-11-14 – 2026-12-14", empty when nothing says
    QString satellite;

    // "archive: 41,203 records of T1OFK, 2026-11-14 – 2026-12-14"
    QString statusLine(int records) const;
};

// Reads the first and last receive time of the range when the range does
// not say them. Throws archive::ArchiveError for a file that is missing,
// damaged or no archive.
ArchiveOpening OpenArchiveRange(const ArchiveInput& input, const std::string& satellite);

} // namespace mardo

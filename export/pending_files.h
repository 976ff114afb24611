#pragma once

namespace mardo {

// Temporary files being written, kept where a signal handler can reach them:
// a program ended by Ctrl-C or kill removes them on its way out instead of
// leaving them beside the file it was writing.

// Notes path; returns its place, or -1 when it cannot be noted (all places
// taken, or a path too long), in which case it is simply not removed.
int NotePendingFile(const char* path);
// Forgets the place given by NotePendingFile (nothing for -1).
void ForgetPendingFile(int place);
// Removes every noted file. Safe to call from a signal handler.
void RemovePendingFiles();

// For SIGINT, SIGTERM and SIGHUP: remove the pending files, then end as the
// signal would have ended the program.
void RemovePendingFilesOnTermination();

} // namespace mardo

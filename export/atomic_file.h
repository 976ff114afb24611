#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace mardo {

class OutputLock;

// Writes a file through a temporary file beside it that commit() renames over
// the target, so a failed write never leaves half a file in place of a good
// one. Without commit() the temporary file is removed again. Every failure
// throws FileError(Write) naming the target.
//
// A symbolic link is followed: its target is replaced, the link stays. A
// replaced file keeps its mode and, where the program may, its owner and
// group. A FIFO or a character device (a terminal, /dev/null) is written into
// directly, without a temporary file. A folder, a block device or anything
// else is refused. While a file is written, a lock file beside it keeps other
// runs from writing it too (OutputBusyError).
class AtomicFileWriter {
public:
    // Refuses (throws) when target is the same file as protectedInput: an
    // export never overwrites the file it was decoded from. With earlierMark,
    // the beginning of an earlier output of the same kind, an existing file
    // that begins otherwise (and is not empty) is kept and the output goes to
    // another name (PathForOutput); target() tells which.
    explicit AtomicFileWriter(std::string target, const std::string& protectedInput = {},
                              std::string_view earlierMark = {});

    // For an output that comes slowly and is worth keeping in part (a fetch):
    // the temporary file is TARGET.partial beside the file written (links
    // followed), made afresh (an earlier one, or a link of that name, is
    // removed, never followed) and kept when commit() does not come. No
    // other name is picked for the target.
    struct KeepPartial {};
    AtomicFileWriter(std::string target, KeepPartial);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view data);
    // Flushes, closes and renames the temporary file over the target.
    void commit();

    // The path written, as the caller named it (or the other name chosen).
    const std::string& target() const { return target_; }
    // Where the bytes go until commit(): the temporary or partial file, or
    // the stream itself.
    std::string writtenPath() const { return stream_ ? resolved_ : partial_; }
    bool isStream() const { return stream_; }

private:
    // Big exports hand their bytes to the disk in steps of this size.
    static constexpr std::size_t WritebackStep = std::size_t{8} << 20;

    [[noreturn]] void fail(const std::string& reason);
    void discard();
    void startWriteback();

    // The target's lock and the file written: a temporary file, the
    // .partial one, or the stream itself.
    void open();
    void openTemporaryFile();
    void openPartialFile();
    void openStream();
    void keepOwnerAndMode(bool exists);

    std::string target_;
    std::string resolved_; // target_ with its links followed
    bool stream_ = false;
    bool keepPartial_ = false;
    std::string partial_; // the temporary file's name, kept after commit() for messages
    std::unique_ptr<OutputLock> lock_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    int pendingPlace_ = -1; // where a signal handler finds the temporary file
    std::size_t written_ = 0;
    std::size_t writtenBack_ = 0;
};

// Throws FileError(Write) when target and input name the same file.
void RefuseToOverwriteInput(const std::string& target, const std::string& input);

// The whole content in one go, through an AtomicFileWriter; returns the path
// written (see AtomicFileWriter::target()).
std::string WriteFileAtomically(const std::string& path, std::string_view content,
                                const std::string& protectedInput = {}, std::string_view earlierMark = {});

} // namespace mardo

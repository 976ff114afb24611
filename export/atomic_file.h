#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace mardo {

// Writes a file through a temporary file beside it that commit() renames over
// the target, so a failed write never leaves half a file in place of a good
// one. Without commit() the temporary file is removed again. Every failure
// throws FileError(Write) naming the target.
class AtomicFileWriter {
public:
    // Refuses (throws) when target is the same file as protectedInput: an
    // export never overwrites the file it was decoded from.
    explicit AtomicFileWriter(std::string target, const std::string& protectedInput = {});
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view data);
    // Flushes, closes and renames the temporary file over the target.
    void commit();

    const std::string& target() const { return target_; }

private:
    // Big exports hand their bytes to the disk in steps of this size.
    static constexpr std::size_t WritebackStep = std::size_t{8} << 20;

    [[noreturn]] void fail(const std::string& reason);
    void discard();
    void startWriteback();

    std::string target_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    int pendingPlace_ = -1; // where a signal handler finds the temporary file
    std::size_t written_ = 0;
    std::size_t writtenBack_ = 0;
};

// Throws FileError(Write) when target and input name the same file.
void RefuseToOverwriteInput(const std::string& target, const std::string& input);

// The whole content in one go, through an AtomicFileWriter.
void WriteFileAtomically(const std::string& path, std::string_view content, const std::string& protectedInput = {});

} // namespace mardo

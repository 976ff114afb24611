#pragma once

#include "byte_source.h"
#include "read_ahead.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace mardo {

// An input file read in binary chunks; every failure throws FileError(Read)
// naming the path. A regular file has its next piece read on a second
// thread while the caller decodes the one before (ReadAhead); a pipe or a
// terminal is read on the caller's thread only.
class InputFile : public ByteSource {
public:
    explicit InputFile(const std::string& path);
    // A stream that is open already (standard input, a temporary file);
    // name stands for it in failures. Closed at the end only when owned.
    InputFile(std::FILE* file, std::string name, bool owned);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Up to size bytes into buffer; 0 at the end of the file.
    std::size_t read(char* buffer, std::size_t size) override;
    // Back to the first byte, for a second pass.
    void rewind() override;

    std::uint64_t size() override;
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) override;
    void willRead(std::uint64_t offset, std::size_t size) override;

private:
    [[noreturn]] void fail(int error) const;
    void takeDescriptor();
    std::size_t readPiece(std::uint64_t offset, char* buffer, std::size_t size);

    std::string path_;
    std::FILE* file_ = nullptr;
    bool owned_ = true;
    // A regular file is read by position through its descriptor, not through file_.
    int descriptor_ = -1;
    std::uint64_t position_ = 0;
    std::unique_ptr<ReadAhead> ahead_; // declared last: its thread ends before the file closes
};

// The reason given when a file does not fit into memory.
constexpr std::string_view TooLargeForMemory = "too large to hold in memory";

} // namespace mardo

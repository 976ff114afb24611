#pragma once

#include "byte_source.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace mardo {

// An input file read in binary chunks; every failure throws FileError(Read)
// naming the path.
class InputFile : public ByteSource {
public:
    explicit InputFile(const std::string& path);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Up to size bytes into buffer; 0 at the end of the file.
    std::size_t read(char* buffer, std::size_t size) override;
    // Back to the first byte, for a second pass.
    void rewind() override;

private:
    [[noreturn]] void fail(int error) const;

    std::string path_;
    std::FILE* file_ = nullptr;
};

// The reason given when a file does not fit into memory.
constexpr std::string_view TooLargeForMemory = "too large to hold in memory";

// A whole file in memory, read without first filling the memory with zeros.
class FileContent {
public:
    FileContent() = default;

    std::string_view view() const { return {bytes_.get(), size_}; }
    operator std::string_view() const { return view(); }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

private:
    friend FileContent ReadWholeFile(const std::string& path);
    struct Release {
        void operator()(char* bytes) const;
    };
    void reserve(std::size_t capacity);

    std::unique_ptr<char, Release> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The whole file as bytes; throws FileError(Read), also for a file too large
// for memory rather than ending the program.
FileContent ReadWholeFile(const std::string& path);

} // namespace mardo

#pragma once

#include <string>
#include <string_view>

namespace mardo {

// A file that only grows, for outputs written while a live run goes on: a new
// file (one that exists is never opened, so nothing is replaced) opened for
// appending, or standard output. Every write goes out whole, also when a
// signal interrupts it. Failures throw FileError(Write) naming the path.
class AppendOnlyFile {
public:
    // Creates path.
    explicit AppendOnlyFile(std::string path);
    // Standard output, called name in messages; never closed here.
    static AppendOnlyFile StandardOutput(std::string name);
    ~AppendOnlyFile();
    AppendOnlyFile(AppendOnlyFile&& other) noexcept;
    AppendOnlyFile& operator=(AppendOnlyFile&&) = delete;
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    void write(std::string_view bytes);
    // What was written reaches the disk.
    void sync();
    // Later writes are errors; closing twice is harmless.
    void close();

    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    AppendOnlyFile(std::string path, int fd, bool owned);
    [[noreturn]] void fail(int error) const;

    std::string path_;
    int fd_ = -1;
    bool owned_ = true;
};

} // namespace mardo

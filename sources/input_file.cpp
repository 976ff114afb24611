#include "input_file.h"

#include "core/file_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#define MARDO_HAVE_MADVISE 1
#endif

namespace mardo {

InputFile::InputFile(const std::string& path) : path_(path)
{
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_)
        fail(errno);
}

InputFile::~InputFile()
{
    if (file_)
        std::fclose(file_);
}

std::size_t InputFile::read(char* buffer, std::size_t size)
{
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, size, file_);
    if (got < size && std::ferror(file_))
        fail(errno);
    return got;
}

void InputFile::rewind()
{
    errno = 0;
    if (std::fseek(file_, 0, SEEK_SET) != 0)
        fail(errno);
}

void InputFile::fail(int error) const
{
    const std::string reason = error != 0 ? std::generic_category().message(error) : "read error";
    throw FileError(FileError::Kind::Read, path_, reason);
}

namespace {
constexpr std::size_t HugePage = std::size_t{2} << 20;
} // namespace

void FileContent::Release::operator()(char* bytes) const
{
    std::free(bytes);
}

void FileContent::reserve(std::size_t capacity)
{
    // A big file goes into whole huge pages: one page fault per 2 MiB
    // instead of one per 4 KiB, which costs more than copying the bytes.
    const bool huge = capacity >= HugePage;
    const std::size_t rounded =
        huge ? (capacity + HugePage - 1) / HugePage * HugePage : std::max<std::size_t>(capacity, 1);
    char* bytes = static_cast<char*>(huge ? std::aligned_alloc(HugePage, rounded) : std::malloc(rounded));
    if (!bytes)
        throw std::bad_alloc();
#ifdef MARDO_HAVE_MADVISE
    if (huge)
        ::madvise(bytes, rounded, MADV_HUGEPAGE); // only advice: nothing to do when refused
#endif
    if (size_ > 0)
        std::memcpy(bytes, bytes_.get(), size_);
    bytes_.reset(bytes);
    capacity_ = rounded;
}

FileContent ReadWholeFile(const std::string& path)
{
    // A file too large for memory is an unreadable input, not the end of the program.
    try {
        InputFile file(path);
        // One allocation of the file's size: the SatNOGS reader keeps the text
        // and views into it, nothing more.
        std::error_code error;
        const auto expected = std::filesystem::file_size(path, error);
        FileContent content;
        content.reserve(error ? 0 : static_cast<std::size_t>(expected));

        for (;;) {
            if (content.size_ == content.capacity_) {
                // Full: probe for more (the file may have grown) before growing the buffer.
                char probe[4096];
                const std::size_t got = file.read(probe, sizeof probe);
                if (got == 0)
                    break;
                content.reserve(std::max(2 * content.capacity_, content.size_ + got));
                std::memcpy(content.bytes_.get() + content.size_, probe, got);
                content.size_ += got;
                continue;
            }
            const std::size_t got = file.read(content.bytes_.get() + content.size_, content.capacity_ - content.size_);
            if (got == 0)
                break;
            content.size_ += got;
        }
        return content;
    } catch (const std::bad_alloc&) {
        throw FileError(FileError::Kind::Read, path, std::string(TooLargeForMemory));
    } catch (const std::length_error&) {
        throw FileError(FileError::Kind::Read, path, std::string(TooLargeForMemory));
    }
}

} // namespace mardo

#include "input_file.h"

#include "core/file_error.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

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
std::string readRest(InputFile& file, const std::string& path)
{
    // One allocation of the file's size: the SatNOGS reader keeps the text
    // and views into it, nothing more.
    std::error_code error;
    const auto expected = std::filesystem::file_size(path, error);
    std::string content;
    if (!error)
        content.reserve(static_cast<std::size_t>(expected));

    for (;;) {
        const std::size_t old = content.size();
        if (old < content.capacity()) {
            content.resize(content.capacity());
            const std::size_t got = file.read(content.data() + old, content.size() - old);
            content.resize(old + got);
            if (got == 0)
                break;
        } else {
            // Full: probe for more (the file may have grown) without doubling the buffer.
            char probe[4096];
            const std::size_t got = file.read(probe, sizeof probe);
            if (got == 0)
                break;
            content.append(probe, got);
        }
    }
    return content;
}
} // namespace

std::string ReadWholeFile(const std::string& path)
{
    InputFile file(path);
    try {
        return readRest(file, path);
    } catch (const std::bad_alloc&) {
        throw FileError(FileError::Kind::Read, path, std::string(TooLargeForMemory));
    } catch (const std::length_error&) {
        throw FileError(FileError::Kind::Read, path, std::string(TooLargeForMemory));
    }
}

} // namespace mardo

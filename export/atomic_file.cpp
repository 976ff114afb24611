#include "atomic_file.h"

#include "output_lock.h"
#include "output_place.h"
#include "pending_files.h"

#include "core/file_error.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define MARDO_HAVE_FSYNC 1
#endif
#if defined(__linux__)
#include <fcntl.h>
#define MARDO_HAVE_SYNC_FILE_RANGE 1
#endif

namespace mardo {

namespace {

std::string errorText(int error, const char* fallback)
{
    return error != 0 ? std::generic_category().message(error) : fallback;
}

// A fresh name in the target's folder, short enough for any file name limit.
std::string temporaryNameBeside(const std::string& target)
{
    static std::mt19937_64 generator{std::random_device{}()};
    const std::string fileName = std::filesystem::path(target).filename().string();
    const std::string folder = target.substr(0, target.size() - fileName.size());
    static constexpr char digits[] = "0123456789abcdef";
    std::string name = folder + ".mardo-";
    auto bits = generator();
    for (int i = 0; i < 16; ++i, bits >>= 4)
        name += digits[bits & 0xF];
    return name + ".tmp";
}

} // namespace

void RefuseToOverwriteInput(const std::string& target, const std::string& input)
{
    if (input.empty())
        return;
    std::error_code error;
    if (target == input || (std::filesystem::equivalent(target, input, error) && !error))
        throw FileError(FileError::Kind::Write, target, "it is an input file");
}

AtomicFileWriter::AtomicFileWriter(std::string target, const std::string& protectedInput, std::string_view earlierMark)
    : target_(std::move(target))
{
    RefuseToOverwriteInput(target_, protectedInput);
    target_ = PathForOutput(target_, earlierMark);
    RefuseToOverwriteInput(target_, protectedInput);
    open();
}

AtomicFileWriter::AtomicFileWriter(std::string target, KeepPartial) : target_(std::move(target)), keepPartial_(true)
{
    open();
}

void AtomicFileWriter::open()
{
    const OutputPlace place = OutputPlaceOf(target_);
    resolved_ = place.resolved;
    if (place.kind == OutputPlace::Kind::Stream) {
        openStream();
        return;
    }
    lock_ = std::make_unique<OutputLock>(target_, resolved_);
    if (keepPartial_)
        openPartialFile();
    else
        openTemporaryFile();
    keepOwnerAndMode(place.exists);
}

void AtomicFileWriter::keepOwnerAndMode(bool exists)
{
    if (!exists)
        return;
    // The replacement is what the old file was to its owner and to others.
    struct stat old {};
    if (::stat(resolved_.c_str(), &old) == 0) {
        const int fd = ::fileno(file_);
        [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid); // root only, mostly
        (void)::fchmod(fd, old.st_mode & 07777);
    }
}

void AtomicFileWriter::openPartialFile()
{
    // Under the output's lock: a partial file of that name is an earlier
    // run's or someone's plant; either way it goes, and the new one is made
    // exclusively, so no link is ever followed.
    temporary_ = resolved_ + ".partial";
    partial_ = temporary_;
    errno = 0;
    int fd = -1;
    if (::unlink(temporary_.c_str()) == 0 || errno == ENOENT)
        fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 || !(file_ = ::fdopen(fd, "wb"))) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        temporary_.clear();
        lock_.reset();
        throw FileError(FileError::Kind::Write, partial_, errorText(error, "cannot create it"));
    }
}

void AtomicFileWriter::openTemporaryFile()
{
    // "x": never open a file someone else made under the same name.
    for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
        temporary_ = temporaryNameBeside(resolved_);
        errno = 0;
        file_ = std::fopen(temporary_.c_str(), "wbx");
        if (!file_ && errno != EEXIST)
            break;
    }
    if (!file_) {
        const int error = errno;
        temporary_.clear();
        lock_.reset();
        throw FileError(FileError::Kind::Write, target_, errorText(error, "cannot create a file beside it"));
    }
    partial_ = temporary_;
    pendingPlace_ = NotePendingFile(temporary_.c_str());
}

void AtomicFileWriter::openStream()
{
    // No O_CREAT: should the FIFO or device be gone by now, nothing is made in its place.
    const int fd = ::open(resolved_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || !(file_ = ::fdopen(fd, "wb"))) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw FileError(FileError::Kind::Write, target_, errorText(error, "cannot open it"));
    }
    stream_ = true;
}

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

void AtomicFileWriter::write(std::string_view data)
{
    if (!file_)
        fail("the file is already closed");
    errno = 0;
    if (std::fwrite(data.data(), 1, data.size(), file_) != data.size())
        fail(errorText(errno, "write error"));
    written_ += data.size();
    if (written_ - writtenBack_ >= WritebackStep)
        startWriteback();
}

void AtomicFileWriter::startWriteback()
{
    if (stream_) {
        writtenBack_ = written_;
        return;
    }
#ifdef MARDO_HAVE_SYNC_FILE_RANGE
    // The disk starts on what is written while the decoding goes on, so the
    // flush before the rename has little left to wait for. Only a hint: a
    // failure shows again at the flush.
    errno = 0;
    if (std::fflush(file_) != 0)
        fail(errorText(errno, "write error"));
    ::sync_file_range(::fileno(file_), static_cast<off_t>(writtenBack_), static_cast<off_t>(written_ - writtenBack_),
                      SYNC_FILE_RANGE_WRITE);
#endif
    writtenBack_ = written_;
}

void AtomicFileWriter::commit()
{
    if (!file_)
        fail("the file is already closed");
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_))
        fail(errorText(errno, "write error"));
    if (stream_) {
        std::FILE* file = file_;
        file_ = nullptr;
        if (std::fclose(file) != 0)
            fail(errorText(errno, "write error"));
        return;
    }
#ifdef MARDO_HAVE_FSYNC
    // On disk before the rename, so a crash leaves the old file or the new one.
    if (::fsync(::fileno(file_)) != 0)
        fail(errorText(errno, "write error"));
#endif
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0)
        fail(errorText(errno, "write error"));

    std::error_code error;
    std::filesystem::rename(temporary_, resolved_, error);
    if (error)
        fail(error.message());
    temporary_.clear();
    ForgetPendingFile(pendingPlace_);
    pendingPlace_ = -1;
    lock_.reset();
}

void AtomicFileWriter::fail(const std::string& reason)
{
    discard();
    throw FileError(FileError::Kind::Write, target_, reason);
}

void AtomicFileWriter::discard()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty() && !keepPartial_) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        temporary_.clear();
    }
    ForgetPendingFile(pendingPlace_);
    pendingPlace_ = -1;
    lock_.reset();
}

std::string WriteFileAtomically(const std::string& path, std::string_view content, const std::string& protectedInput,
                                std::string_view earlierMark)
{
    AtomicFileWriter writer(path, protectedInput, earlierMark);
    writer.write(content);
    writer.commit();
    return writer.target();
}

} // namespace mardo

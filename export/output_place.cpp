/*
 * Decides where an output may go. OutputPlaceOf follows symbolic links by hand with lstat and
 * read_symlink, then classifies the final path as absent, a regular file or a stream, refusing
 * anything else. PathForOutput uses mayReplace, which reads the first bytes of an existing file,
 * to keep files that do not begin like the new output and pick a -decoded name instead.
 * OutputMarkOf gives the beginning that such a later output is compared with.
 */
#include "output_place.h"

#include "csv_export.h"
#include "tlm_report.h"

#include "core/file_error.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <sys/stat.h>

namespace mardo {

namespace {

namespace fs = std::filesystem;

constexpr int MaxLinks = 40; // as the kernel allows when it follows links itself

[[noreturn]] void refuse(const std::string& path, const std::string& reason)
{
    throw FileError(FileError::Kind::Write, path, reason);
}

std::string firstBytes(const std::string& path, std::size_t count)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes(count, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

// True when an output beginning like mark may take the place of path.
bool mayReplace(const std::string& path, std::string_view mark)
{
    // A missing file, a stream, an empty file or an empty mark may always be replaced; only a
    // non-empty regular file is compared, and only over the mark's length.
    const OutputPlace place = OutputPlaceOf(path);
    if (!place.exists || place.kind == OutputPlace::Kind::Stream || mark.empty())
        return true;
    struct stat status {};
    if (::stat(place.resolved.c_str(), &status) == 0 && status.st_size == 0)
        return true;
    return firstBytes(place.resolved, mark.size()) == mark;
}

} // namespace

OutputPlace OutputPlaceOf(const std::string& path)
{
    OutputPlace place;
    place.resolved = path;
    for (int links = 0;; ++links) {
        struct stat status {};
        if (::lstat(place.resolved.c_str(), &status) != 0) {
            // Nothing there yet, or an unreachable folder that the writing reports.
            return place;
        }
        if (S_ISLNK(status.st_mode)) {
            if (links == MaxLinks)
                refuse(path, std::generic_category().message(ELOOP));
            std::error_code error;
            const fs::path target = fs::read_symlink(place.resolved, error);
            if (error)
                refuse(path, error.message());
            // A relative link target is taken from the link's own folder, so out/a.csv -> b.csv
            // resolves to out/b.csv.
            place.resolved =
                target.is_absolute() ? target.string() : (fs::path(place.resolved).parent_path() / target).string();
            continue;
        }
        place.exists = true;
        if (S_ISREG(status.st_mode))
            return place;
        if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
            place.kind = OutputPlace::Kind::Stream;
            return place;
        }
        if (S_ISDIR(status.st_mode))
            refuse(path, "it is a folder");
        if (S_ISBLK(status.st_mode))
            refuse(path, "it is a block device, not a file");
        refuse(path, "it is not a file");
    }
}

std::string OutputMarkOf(std::string_view content)
{
    const std::string tlm = std::string(TlmHeading) + "\r\n" + std::string(TlmHeading.size(), '=') + "\r\n";
    for (const std::string_view known : {std::string_view(tlm), std::string_view("\x89PNG\r\n\x1a\n", 8),
                                         std::string_view("%PDF-"), std::string_view("BM")})
        if (content.substr(0, known.size()) == known)
            return std::string(known);
    const std::size_t lineEnd = content.find('\n');
    // Without a known heading, the mark is the first line with its LF, or the first 64 bytes when
    // there is no LF.
    return std::string(content.substr(0, lineEnd == std::string_view::npos ? 64 : lineEnd + 1));
}

std::string PathForOutput(const std::string& path, std::string_view mark)
{
    if (mayReplace(path, mark))
        return path;
    const fs::path wanted(path);
    std::string stem = wanted.stem().string();
    const std::string extension = wanted.extension().string();
    const std::string folder = path.substr(0, path.size() - wanted.filename().string().size());
    constexpr std::string_view Decoded = "-decoded";
    // A stem already ending in -decoded is cut back first, so report-decoded.csv leads to
    // report-decoded-2.csv and not to report-decoded-decoded.csv.
    if (stem.size() > Decoded.size() && stem.ends_with(Decoded))
        stem.resize(stem.size() - Decoded.size());
    for (int n = 1;; ++n) {
        std::string candidate = folder + stem + std::string(Decoded);
        if (n > 1)
            candidate.append("-").append(std::to_string(n));
        candidate += extension;
        // The candidate must differ from the wanted path, which mayReplace has already refused,
        // and is taken once nothing there would be lost.
        if (candidate != path && mayReplace(candidate, mark))
            return candidate;
    }
}

} // namespace mardo

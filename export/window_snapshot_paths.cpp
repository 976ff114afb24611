/*
 * Derives the BMP and PNG paths for a snapshot from the input's file name. pictureName makes the
 * BMP name, convertedPath turns its last "bmp" into "png", and SnapshotPathsFor compares both with
 * the input and, on a match, puts "-snapshot" before the extension.
 */
#include "window_snapshot_paths.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace mardo {

namespace {

constexpr std::string_view InputMark = "kss";
constexpr std::string_view PictureMark = "bmp";
constexpr std::string_view ConvertedMark = "png";
constexpr std::string_view PictureExtension = ".bmp";
constexpr std::string_view KeepInputApart = "-snapshot";

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement that itself contains from is
    // never scanned again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string pictureName(const std::string& fileName)
{
    if (fileName.find(InputMark) != std::string::npos)
        return replaceAll(fileName, InputMark, PictureMark);
    // A leading "." starts a hidden name, not an extension.
    const std::size_t dot = fileName.rfind('.');
    // For example, "log.txt" gives "log.bmp", "a.b.c" gives "a.b.bmp" and ".hidden" gives
    // ".hidden.bmp".
    const std::string stem = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    return stem + std::string(PictureExtension);
}

std::string convertedPath(const std::string& bmp)
{
    std::string png = bmp;
    // The name always holds a "bmp" and comes after the directory, so the last one lies in the
    // name: "/img/bmp/x.bmp" gives "/img/bmp/x.png".
    const std::size_t at = png.rfind(PictureMark);
    if (at != std::string::npos)
        png.replace(at, PictureMark.size(), ConvertedMark);
    return png;
}

bool sameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    std::error_code error; // false also when a does not exist yet
    return std::filesystem::equivalent(a, b, error) && !error;
}

} // namespace

SnapshotPaths SnapshotPathsFor(const std::string& imageDirectory, const std::string& inputPath)
{
    const std::string name = pictureName(std::filesystem::path(inputPath).filename().string());
    SnapshotPaths paths{imageDirectory + name, convertedPath(imageDirectory + name)};
    // Example: directory "" and input "t.bmp" give the BMP "t.bmp", which is the input, so the
    // paths become "t-snapshot.bmp" and "t-snapshot.png".
    if (sameFile(paths.bmp, inputPath) || sameFile(paths.png, inputPath)) {
        std::string stem = name;
        // A name made by the "kss" replacement need not end in ".bmp"; it is then kept whole
        // before "-snapshot.bmp".
        if (stem.ends_with(PictureExtension))
            stem.resize(stem.size() - PictureExtension.size());
        paths.bmp = imageDirectory + stem + std::string(KeepInputApart) + std::string(PictureExtension);
        paths.png = convertedPath(paths.bmp);
    }
    return paths;
}

} // namespace mardo

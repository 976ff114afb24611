#include "output_path.h"

#include <filesystem>
#include <system_error>

namespace mardo {

namespace {
bool sameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    // Another spelling of the same file, as on a file system that ignores case.
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}
} // namespace

std::string ExportPathFor(const std::string& inputPath, std::string_view extension)
{
    const std::string fileName = std::filesystem::path(inputPath).filename().string();
    const std::string folder = inputPath.substr(0, inputPath.size() - fileName.size());
    const std::string stem = fileName.substr(0, fileName.find('.'));

    std::string output = folder + stem + "." + std::string(extension);
    if (sameFile(output, inputPath))
        output = folder + stem + "-decoded." + std::string(extension);
    return output;
}

} // namespace mardo

/*
 * Maps each output path, as an absolute normalized key, to the input it was written for.
 */
#include "output_claims.h"

#include <filesystem>
#include <system_error>

namespace mardo::cli {

namespace {

std::string fileKey(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path key = std::filesystem::weakly_canonical(path, error);
    // When weakly_canonical fails, the key falls back to the absolute, lexically normalized path.
    return error ? std::filesystem::absolute(path, error).lexically_normal().string() : key.string();
}

} // namespace

std::optional<std::string> OutputClaims::ownerOf(const std::string& path) const
{
    const auto found = owners_.find(fileKey(path));
    if (found == owners_.end())
        return std::nullopt;
    return found->second;
}

void OutputClaims::claim(const std::string& path, const std::string& input)
{
    // emplace keeps the first claim, so a path claimed again keeps its first owner.
    owners_.emplace(fileKey(path), input);
}

} // namespace mardo::cli

#pragma once

// Folder listings and made-up bytes, for tests that check what a run left.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace mardo::test {

// The names in folder, sorted; subfolders' contents not included.
inline std::vector<std::string> NamesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every file and folder below folder as a path relative to it, sorted.
inline std::vector<std::string> NamesBelow(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The same size bytes every time: a binary file that is no log of any kind.
inline std::string RandomBytes(std::size_t size)
{
    std::mt19937 generator(20220217);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

} // namespace mardo::test

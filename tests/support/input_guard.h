#pragma once

// Fingerprints the user's files before a command and names those the command
// changed afterwards: other bytes, another size, other permissions, or gone.
// Recordings of a pass cannot be received again, so no command may touch them.
//
//     InputGuard guard;
//     guard.watch(folder);               // every file in it, sub-folders too
//     run the command
//     EXPECT_EQ(guard.changed(), std::vector<std::string>{});

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mardo::test {

class InputGuard {
public:
    // A file, or every regular file under a folder (symbolic links not followed).
    void watch(const std::filesystem::path& path)
    {
        namespace fs = std::filesystem;
        if (fs::is_directory(fs::symlink_status(path))) {
            for (const auto& entry : fs::recursive_directory_iterator(path))
                if (entry.is_regular_file() && !entry.is_symlink())
                    watchFile(entry.path());
            return;
        }
        watchFile(path);
    }

    // The watched files that differ from their fingerprint, in path order.
    std::vector<std::string> changed() const
    {
        std::vector<std::string> paths;
        for (const auto& [path, print] : prints_)
            if (Fingerprint(path) != print)
                paths.push_back(path.string());
        return paths;
    }

    bool empty() const { return prints_.empty(); }

private:
    struct Print {
        std::uintmax_t size = 0;
        std::filesystem::perms permissions{};
        std::filesystem::file_time_type modified{};
        std::uintmax_t inode = 0; // a file renamed into the place is another file
        std::uint64_t hash = 0;   // 0 for a file the test cannot read
        bool operator==(const Print&) const = default;
    };

    void watchFile(const std::filesystem::path& path)
    {
        const std::optional<Print> print = Fingerprint(path);
        if (!print)
            throw std::runtime_error("not a regular file: " + path.string());
        prints_[path] = print;
    }

    // Size, permissions, time of the last write, inode and a 64-bit FNV-1a
    // hash of the bytes; nothing when the file is gone.
    static std::optional<Print> Fingerprint(const std::filesystem::path& path)
    {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        if (error || !fs::is_regular_file(status))
            return std::nullopt;
        Print print;
        print.size = fs::file_size(path);
        print.permissions = status.permissions();
        print.modified = fs::last_write_time(path);
        struct ::stat info {};
        if (::stat(path.c_str(), &info) == 0)
            print.inode = info.st_ino;

        std::ifstream in(path, std::ios::binary);
        if (!in)
            return print; // without read permission: the rest still shows a write
        print.hash = 14695981039346656037ull;
        std::vector<char> chunk(std::size_t{1} << 20);
        while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
            for (std::streamsize i = 0; i < in.gcount(); ++i)
                print.hash =
                    (print.hash ^ static_cast<unsigned char>(chunk[static_cast<std::size_t>(i)])) * 1099511628211ull;
        }
        if (!in.eof())
            throw std::runtime_error("cannot read " + path.string());
        return print;
    }

    std::map<std::filesystem::path, std::optional<Print>> prints_;
};

} // namespace mardo::test

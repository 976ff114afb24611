#pragma once

#include <string>
#include <string_view>

namespace mardo {

// What an output path names once symbolic links are followed, and how an
// output is put there.
struct OutputPlace {
    enum class Kind {
        File,   // a regular file, or none yet: written beside it and renamed over it
        Stream, // a FIFO or a character device: written into directly
    };
    std::string resolved; // the file written: links followed, the links themselves stay
    Kind kind = Kind::File;
    bool exists = false;
};

// Throws FileError(Write) naming path for a folder, a block device or
// anything else that is neither a file nor a stream, and for a loop of links.
OutputPlace OutputPlaceOf(const std::string& path);

// What an earlier output of the same kind as content begins with: the CSV
// header line, the TLM report's first two lines, a picture's signature; for
// other content its first line.
std::string OutputMarkOf(std::string_view content);

// Where an output beginning like mark goes when path is wanted: path itself
// when it is new, empty, a stream or an earlier output (it begins with mark);
// any other file is kept and the output goes to NAME-decoded.EXT, then
// NAME-decoded-2.EXT and so on, the first of them that may be replaced.
// An empty mark lets any file be replaced. Throws as OutputPlaceOf.
std::string PathForOutput(const std::string& path, std::string_view mark);

} // namespace mardo

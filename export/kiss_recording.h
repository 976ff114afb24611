#pragma once

#include "append_only_file.h"

#include "sources/kiss_stream_reader.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace mardo {

// A live stream kept as a KISS log: every frame as it arrived, each data
// frame after a binary time stamp (type 9, eight bytes, milliseconds since
// 1970, most significant first) of its arrival, so the file reads back with
// the receive times of the live run. Each frame goes to the file in one
// write when it arrives; the file is synced at most once a second, so a
// killed program loses at most the last second.
class KissRecording : public KissFrameObserver {
public:
    // Creates the file; never opens one that exists. Throws FileError(Write).
    explicit KissRecording(std::string path);
    ~KissRecording() override;
    KissRecording(const KissRecording&) = delete;
    KissRecording& operator=(const KissRecording&) = delete;

    void frameArrived(std::string_view frame, std::uint64_t arrivalMilliseconds) override;
    // Throws FileError(Write) when the file cannot take the frames.
    void segmentEnded() override;
    // Syncs what was written; throws FileError(Write).
    void close();

    const std::string& path() const { return file_.path(); }
    // The FEND bytes of the file once what waits is written: what a reader
    // of the file counts first.
    std::uint64_t fends() const { return fends_; }

private:
    AppendOnlyFile file_;
    std::string pending_; // frames of the current piece, escaped
    std::chrono::steady_clock::time_point lastSync_;
    bool unsynced_ = false;
    std::uint64_t fends_ = 1;
};

} // namespace mardo

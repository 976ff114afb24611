/*
 * Presents an archive range as a KISS byte stream, made in pieces as reads ask for it. read
 * refills pending_ from the cursor once every byte made so far has been handed out. For each frame
 * it appends an optional escaped 8-byte stamp frame, then the escaped data frame. taken_ marks how
 * far pending_ has been copied, and position_ counts every byte returned since the last rewind.
 * readAt can only go forward: an earlier offset rewinds the cursor and makes the bytes again from
 * the start, then skips up to the offset.
 */
#include "archive_log_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace mardo::archive {

namespace {

// These are KISS's frame delimiter and escape bytes. Inside a frame, a FEND byte becomes FESC
// TFEND and a FESC byte becomes FESC TFESC, so an unescaped FEND only ever marks a frame boundary.
constexpr char Fend = '\xC0';
constexpr char Fesc = '\xDB';
constexpr char Tfend = '\xDC';
constexpr char Tfesc = '\xDD';
constexpr char TimeStampType = 9;
constexpr char DataType = 0;

void appendEscaped(std::string& out, std::string_view bytes)
{
    for (const char c : bytes) {
        if (c == Fend) {
            out += Fesc;
            out += Tfend;
        } else if (c == Fesc) {
            out += Fesc;
            out += Tfesc;
        } else {
            out += c;
        }
    }
}

} // namespace

ArchiveLogSource::ArchiveLogSource(Archive& archive, const ArchiveRange& range) : cursor_(archive, range) {}

void ArchiveLogSource::appendFrame(std::string_view bytes, std::optional<std::int64_t> receivedMs)
{
    if (receivedMs) {
        char stamp[8];
        // The stamp is written big-endian, with the lowest byte last. Example: 0x0102 gives
        // stamp[6] = 0x01, stamp[7] = 0x02 and zeros before them. The value is cast to unsigned
        // first, so a negative time gives its two's-complement bytes.
        auto milliseconds = static_cast<std::uint64_t>(*receivedMs);
        for (int i = 7; i >= 0; --i, milliseconds >>= 8)
            stamp[i] = static_cast<char>(milliseconds & 0xff);
        pending_ += Fend;
        pending_ += TimeStampType;
        appendEscaped(pending_, {stamp, sizeof stamp});
        pending_ += Fend;
    }
    pending_ += Fend;
    pending_ += DataType;
    appendEscaped(pending_, bytes);
    pending_ += Fend;
    ++frames_;
}

std::size_t ArchiveLogSource::read(char* buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        if (taken_ == pending_.size()) {
            pending_.clear();
            taken_ = 0;
            // Frames by the dozen: a few kilobytes made at a time.
            while (!ended_ && pending_.size() < std::max<std::size_t>(size - got, 4096)) {
                if (!cursor_.next()) {
                    ended_ = true;
                    break;
                }
                appendFrame(cursor_.bytes(), cursor_.receivedMs());
            }
            // An empty pending_ after a refill means the cursor has ended. The read then returns
            // what it has, which is 0 once the stream is exhausted.
            if (pending_.empty())
                break;
        }
        const std::size_t part = std::min(size - got, pending_.size() - taken_);
        std::memcpy(buffer + got, pending_.data() + taken_, part);
        taken_ += part;
        got += part;
    }
    position_ += got;
    return got;
}

void ArchiveLogSource::rewind()
{
    cursor_.restart();
    pending_.clear();
    taken_ = 0;
    position_ = 0;
    ended_ = false;
    frames_ = 0;
}

// Only forward from where reading is: the bytes are made once.
std::size_t ArchiveLogSource::readAt(std::uint64_t offset, char* buffer, std::size_t size)
{
    // Going back means rewinding, which also sets frames_ back to 0 before the frames are counted
    // again.
    if (offset < position_)
        rewind();
    std::vector<char> skipped(4096);
    // The skip goes in steps of at most 4096 bytes. If the stream ends before reaching the offset,
    // the result is 0 and the buffer is left untouched.
    while (position_ < offset)
        if (read(skipped.data(),
                 static_cast<std::size_t>(std::min<std::uint64_t>(skipped.size(), offset - position_))) == 0)
            return 0;
    return read(buffer, size);
}

std::string ArchiveLogBytes(Archive& archive, const ArchiveRange& range)
{
    ArchiveLogSource source(archive, range);
    std::string bytes;
    char buffer[65536];
    // Reads stop at the first 0 from read, which only happens once the cursor has no more frames.
    while (const std::size_t got = source.read(buffer, sizeof buffer))
        bytes.append(buffer, got);
    return bytes;
}

} // namespace mardo::archive

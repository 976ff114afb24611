#include "field_readers.h"

#include "decoder_host.h"

namespace mardo {

double AssembleLittleEndian(const IndexedBytes& seq, std::int32_t start, std::int32_t end, bool isUnsigned,
                            DecoderHost* host)
{
    const std::int64_t first = seq.firstIndex;
    const std::int64_t last = first + static_cast<std::int64_t>(seq.bytes.size()) - 1;
    std::int64_t stop = end <= 0 ? last : end;
    if (start > stop || start < 0) {
        if (host)
            host->showMessage(StartAfterEndMessage);
        return -1;
    }
    if (start < first || stop > last)
        return 0;

    auto at = [&](std::int64_t i) { return static_cast<double>(seq.bytes[static_cast<std::size_t>(i - first)]); };
    double result = at(start);
    double weight = 1;
    for (std::int64_t i = start + 1; i <= stop; ++i) {
        weight *= 256;
        const double b = at(i);
        if (i < stop || isUnsigned || b <= 127)
            result += b * weight;
        else
            result += (b - 256) * weight;
    }
    return result;
}

namespace {
// The frame's fields are read for every beacon: assembled as integers, which
// gives exactly the values AssembleLittleEndian computes in double precision.
bool insideFrame(const FrameBuffer& frame, std::int16_t offset, int width)
{
    return offset >= 0 && offset + width <= static_cast<int>(frame.size());
}

std::uint32_t little32(const FrameBuffer& frame, std::int16_t offset)
{
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<std::uint32_t>(frame[at]) | static_cast<std::uint32_t>(frame[at + 1]) << 8 |
           static_cast<std::uint32_t>(frame[at + 2]) << 16 | static_cast<std::uint32_t>(frame[at + 3]) << 24;
}
} // namespace

double ReadU16LE(const FrameBuffer& frame, std::int16_t offset)
{
    if (!insideFrame(frame, offset, 2))
        return 0;
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<double>(frame[at] | frame[at + 1] << 8);
}

double ReadI32LE(const FrameBuffer& frame, std::int16_t offset)
{
    return insideFrame(frame, offset, 4) ? static_cast<double>(static_cast<std::int32_t>(little32(frame, offset))) : 0;
}

double ReadU32LE(const FrameBuffer& frame, std::int16_t offset)
{
    return insideFrame(frame, offset, 4) ? static_cast<double>(little32(frame, offset)) : 0;
}

} // namespace mardo

/*
 * Builds a little-endian integer as a double from a run of indexed bytes, and reports a start past
 * the end through the host when one is given.
 */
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
        // Only the last byte may be signed. Bytes FF FF at 0..1 give 255 + 255*256 = 65535 when
        // unsigned, but 255 + (255-256)*256 = -1 when signed.
        if (i < stop || isUnsigned || b <= 127)
            result += b * weight;
        else
            result += (b - 256) * weight;
    }
    return result;
}

} // namespace mardo

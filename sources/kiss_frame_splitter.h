#pragma once

#include "byte_scans.h"

#include "core/telemetry_state.h"
#include "core/vector_registers.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <tuple>

namespace mardo {

constexpr std::uint8_t KissFend = 0xC0;
constexpr std::uint8_t KissFesc = 0xDB;
constexpr std::uint8_t KissTfend = 0xDC;
constexpr std::uint8_t KissTfesc = 0xDD;

// Copies a few hundred bytes at most in blocks of 16, the last block
// overlapping the one before: a copy of variable length would otherwise
// compile to a string instruction that is slow to start, once per frame.
inline void CopyFrameBytes(void* to, const void* from, std::size_t count)
{
    constexpr std::size_t Block = 16;
    auto* const out = static_cast<unsigned char*>(to);
    const auto* const in = static_cast<const unsigned char*>(from);
    if (count < Block) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = in[i];
        return;
    }
    for (std::size_t at = 0; at + Block <= count; at += Block)
        std::memcpy(out + at, in + at, Block);
    std::memcpy(out + count - Block, in + count - Block, Block);
}

// What CopyToFend did: fend is the closing FEND it reached, null when it gave up.
struct KissCopy {
    const char* fend = nullptr;
    std::size_t length = 0; // bytes written, escapes undone
};

// Copies the bytes from at to the next FEND into out, escapes undone as they
// come, in 16-byte blocks: each block is stored whole and only a FEND or an
// escape in it stops the run. Gives up (fend null) at end before a FEND, or
// once more than limit bytes are written; out must have room for limit + 32.
inline KissCopy CopyToFendStepwise(const char* at, const char* end, std::uint8_t* out, std::size_t limit)
{
    std::uint8_t* o = out;
    std::uint8_t* const full = out + limit;
    for (;;) {
        if (o > full)
            return {};
#if MARDO_VECTOR_SCANS
        if (end - at >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
            const auto fends = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(KissFend)))));
            const auto escapes = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(KissFesc)))));
            if ((fends | escapes) == 0) {
                at += 16;
                o += 16;
                continue;
            }
            const auto first = static_cast<unsigned>(__builtin_ctz(fends | escapes));
            at += first;
            o += first;
            if ((fends >> first) & 1u)
                return {at, static_cast<std::size_t>(o - out)};
        } else
#endif
        {
            // Bounded like the blocks above: a long run gives up past limit.
            while (at != end && o <= full && static_cast<std::uint8_t>(*at) != KissFend &&
                   static_cast<std::uint8_t>(*at) != KissFesc)
                *o++ = static_cast<std::uint8_t>(*at++);
            if (at == end || o > full)
                return {};
            if (static_cast<std::uint8_t>(*at) == KissFend)
                return {at, static_cast<std::size_t>(o - out)};
        }
        // *at is FESC; the byte after it may lie in the next chunk.
        if (++at == end)
            return {};
        const auto next = static_cast<std::uint8_t>(*at);
        if (next == KissTfend || next == KissTfesc) {
            *o++ = next == KissTfend ? KissFend : KissFesc;
            ++at;
        } else {
            *o++ = KissFesc; // before any other byte (FEND included): stays as it is
        }
    }
}

#if MARDO_VECTOR_SCANS
// A frame of at most 15 bytes, raw in block, escapes at escapeBits, undone
// in the register and stored at out in one piece: a read of a few of its
// bytes right after would otherwise wait for the overlapping stores of a
// shifted copy to reach the cache. Time stamps are such frames. Returns the
// frame's length.
inline std::size_t UndoEscapesInBlock(__m128i block, const char* frame, std::size_t length, unsigned escapeBits,
                                      std::uint8_t* out)
{
    const __m128i places = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    std::size_t undone = 0;
    for (; escapeBits != 0; escapeBits &= escapeBits - 1) {
        const auto offset = static_cast<unsigned>(__builtin_ctz(escapeBits));
        const auto next = static_cast<std::uint8_t>(frame[offset + 1]); // the FEND after a last FESC
        if (next != KissTfend && next != KissTfesc)
            continue;
        // Bytes before the escape stay, the escape becomes its byte, the rest moves down by one.
        const __m128i at = _mm_set1_epi8(static_cast<char>(offset - undone));
        const __m128i before = _mm_cmpgt_epi8(at, places);
        const __m128i escape = _mm_cmpeq_epi8(at, places);
        const __m128i byte = _mm_set1_epi8(static_cast<char>(next == KissTfend ? KissFend : KissFesc));
        const __m128i after = _mm_srli_si128(block, 1);
        block = _mm_or_si128(_mm_or_si128(_mm_and_si128(before, block), _mm_and_si128(escape, byte)),
                             _mm_andnot_si128(_mm_or_si128(before, escape), after));
        ++undone;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    return length - undone;
}

// The most bytes of a frame whose escapes ListEscapes finds.
constexpr std::size_t ListedFrameBytes = 512;

// The offsets of the FESC bytes among the first length bytes of frame (at
// most ListedFrameBytes), in order, found without a branch per block: at most
// two per 16-byte block, else none (nullopt).
inline std::optional<std::size_t> ListEscapes(const char* frame, std::size_t length,
                                              std::array<std::uint16_t, ListedFrameBytes / 8>& offsets)
{
    const __m128i escape = _mm_set1_epi8(static_cast<char>(KissFesc));
    std::size_t count = 0;
    unsigned crowded = 0;
    for (std::size_t at = 0; at < length; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + at));
        const unsigned inFrame = length - at >= 16 ? 0xFFFFu : (1u << (length - at)) - 1u;
        const unsigned first = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, escape))) & inFrame;
        const unsigned second = first & (first - 1);
        offsets[count] = static_cast<std::uint16_t>(at + static_cast<unsigned>(__builtin_ctz(first | 0x10000u)));
        offsets[count + 1] = static_cast<std::uint16_t>(at + static_cast<unsigned>(__builtin_ctz(second | 0x10000u)));
        count += (first != 0) + (second != 0);
        crowded |= second & (second - 1);
    }
    if (crowded != 0)
        return std::nullopt;
    return count;
}
#endif

// The same copy, with the escapes undone after the frame end is found. An
// escape stopping the run of blocks costs a mispredicted branch wherever it
// falls, and telemetry bytes bring one into most frames; here the blocks run
// on, noting the last block with escapes (when there are several, a scan of
// the frame's blocks finds them). Each escape is undone and the rest of the
// frame copied once more onto it, in as many blocks as the frame has: a
// count the processor foresees. Three escapes in one block go through the
// stepwise copy. Reads up to a frame's length past its end (else the
// stepwise copy runs); out must have room for 2 * limit + 48.
inline KissCopy CopyToFend(const char* start, const char* end, std::uint8_t* out, std::size_t limit)
{
#if MARDO_VECTOR_SCANS
    constexpr std::size_t Block = 16;
    const __m128i fend = _mm_set1_epi8(static_cast<char>(KissFend));
    const __m128i escape = _mm_set1_epi8(static_cast<char>(KissFesc));
    const auto available = static_cast<std::size_t>(end - start);
    // Blocks start before stop: whole within the bytes, and within limit.
    const char* const stop = start + std::min(available < Block ? 0 : available - Block + 1, limit + 1);
    const char* at = start;
    unsigned blocksWithEscapes = 0;
    const char* escapeBlock = start;
    unsigned escapeBits = 0;
    unsigned fends = 0;
    __m128i bytes;
    for (;; at += Block) {
        if (at >= stop)
            return CopyToFendStepwise(start, end, out, limit); // the last bytes, or a long frame
        bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (at - start)), bytes);
        fends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, fend)));
        if (fends != 0)
            break;
        const auto escapes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, escape)));
        const bool any = escapes != 0;
        blocksWithEscapes += any;
        escapeBlock = any ? at : escapeBlock;
        escapeBits = any ? escapes : escapeBits;
    }
    const auto fendOffset = static_cast<unsigned>(__builtin_ctz(fends));
    // Escapes of the last block before its FEND; those after it belong to the next frame.
    const unsigned lastEscapes =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, escape))) & ((1u << fendOffset) - 1u);
    const char* const frameEnd = at + fendOffset;
    const auto length = static_cast<std::size_t>(frameEnd - start);
    if (lastEscapes != 0) {
        ++blocksWithEscapes;
        escapeBlock = at;
        escapeBits = lastEscapes;
    }
    if (blocksWithEscapes == 0)
        return {frameEnd, length};
    if (static_cast<std::size_t>(end - frameEnd) < length + 2 * Block)
        return CopyToFendStepwise(start, end, out, limit);
    if (at == start) // the whole frame in the first block, which bytes still holds
        return {frameEnd, UndoEscapesInBlock(bytes, start, length, escapeBits, out)};
    // Where the escapes lie: in one block, noted; in several, found by a scan.
    std::array<std::uint16_t, ListedFrameBytes / 8> offsets;
    std::size_t count = 0;
    if (blocksWithEscapes == 1) {
        const auto base = static_cast<std::uint16_t>(escapeBlock - start);
        for (unsigned bits = escapeBits; bits != 0; bits &= bits - 1)
            offsets[count++] = static_cast<std::uint16_t>(base + __builtin_ctz(bits));
    } else {
        const std::optional<std::size_t> listed =
            length <= ListedFrameBytes ? ListEscapes(start, length, offsets) : std::nullopt;
        if (!listed)
            return CopyToFendStepwise(start, end, out, limit);
        count = *listed;
    }
    const std::size_t blocks = (length + Block - 1) / Block;
    std::size_t undone = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t offset = offsets[k];
        const auto next = static_cast<std::uint8_t>(start[offset + 1]); // the FEND after a last FESC
        if (next != KissTfend && next != KissTfesc)
            continue; // FESC before any other byte stays as it is
        out[offset - undone] = next == KissTfend ? KissFend : KissFesc;
        for (std::size_t i = 0; i < blocks; ++i)
            std::memcpy(out + offset - undone + 1 + i * Block, start + offset + 2 + i * Block, Block);
        ++undone;
    }
    return {frameEnd, length - undone};
#else
    return CopyToFendStepwise(start, end, out, limit);
#endif
}

// The most bytes of one frame the splitter keeps: a recording takes frames
// longer than the frame buffer whole up to this length.
constexpr std::size_t KissKeptFrameBytes = 4096;

// A frame as the splitter hands it over: its bytes, escapes undone, at most as
// many as the frame buffer holds; length counts them all.
struct KissFrameView {
    std::string_view bytes;
    std::size_t length = 0;
    // For a frame that does not fit: "UTC" occurs in it, reaching past bytes.
    bool utcPastBytes = false;
    // The same frame up to KissKeptFrameBytes: whole unless length is larger.
    std::string_view kept;

    bool fits() const { return length <= std::tuple_size_v<FrameBuffer>; }
    bool keptWhole() const { return kept.size() == length; }
};

// One KISS frame, escapes undone as its bytes arrive. Its first
// KissKeptFrameBytes are kept; a longer frame is only measured past them, so
// a file without FEND bytes cannot make it grow.
class KissFrame {
public:
    void start()
    {
        length_ = 0;
        rawBytes_ = 0;
        escapePending_ = false;
        utcPastBytes_.start(0, 0);
    }

    // The next raw bytes of the frame, none of them FEND. Runs without FESC,
    // nearly all of a frame, are copied in one go.
    void append(const std::uint8_t* bytes, std::size_t count)
    {
        rawBytes_ += count;
        const std::uint8_t* const end = bytes + count;
        while (bytes != end) {
            if (escapePending_) {
                escapePending_ = false;
                if (*bytes == KissTfend || *bytes == KissTfesc) {
                    put(*bytes == KissTfend ? KissFend : KissFesc);
                    ++bytes;
                    continue;
                }
                put(KissFesc); // FESC before any other byte stays as it is
            }
            const auto* escape =
                static_cast<const std::uint8_t*>(std::memchr(bytes, KissFesc, static_cast<std::size_t>(end - bytes)));
            const std::uint8_t* const runEnd = escape ? escape : end;
            putRun(bytes, static_cast<std::size_t>(runEnd - bytes));
            if (!escape)
                break;
            escapePending_ = true;
            bytes = escape + 1;
        }
    }

    // Call at the closing FEND.
    void finish()
    {
        if (escapePending_) {
            escapePending_ = false;
            put(KissFesc); // FESC as the last byte of a piece
        }
    }

    bool empty() const { return rawBytes_ == 0; }
    // Raw bytes since start(), escapes counted as they came.
    std::uint64_t rawBytes() const { return rawBytes_; }
    KissFrameView view() const
    {
        const auto* const data = reinterpret_cast<const char*>(bytes_.data());
        const std::size_t kept = std::min(length_, bytes_.size());
        const bool past = length_ > BufferBytes &&
                          (utcPastBytes_.found() || HasUtc(bytes_.data() + BufferBytes - 2, kept - BufferBytes + 2));
        return {{data, std::min(length_, BufferBytes)}, length_, past, {data, kept}};
    }

private:
    // One byte stored directly: a run of one through CopyFrameBytes would
    // leave the compiler guessing at its 16-byte branch.
    void put(std::uint8_t byte)
    {
        if (length_ < bytes_.size()) {
            bytes_[length_++] = byte;
            return;
        }
        ++length_;
        notePastBytes(&byte, 1);
    }

    void putRun(const std::uint8_t* run, std::size_t count)
    {
        std::size_t kept = 0;
        if (length_ < bytes_.size()) {
            kept = std::min(count, bytes_.size() - length_);
            CopyFrameBytes(bytes_.data() + length_, run, kept);
        }
        length_ += count;
        if (kept < count)
            notePastBytes(run + kept, count - kept);
    }

    // Bytes past those kept are only looked at for "UTC": a text time stamp
    // of any length sets the receive time.
    void notePastBytes(const std::uint8_t* run, std::size_t count)
    {
        if (length_ - count == bytes_.size()) // the first bytes past: the last two kept come before them
            utcPastBytes_.start(bytes_[bytes_.size() - 2], bytes_[bytes_.size() - 1]);
        utcPastBytes_.feed(run, count);
    }

    static constexpr std::size_t BufferBytes = std::tuple_size_v<FrameBuffer>;

    std::array<std::uint8_t, KissKeptFrameBytes> bytes_{};
    std::size_t length_ = 0;
    std::uint64_t rawBytes_ = 0;
    bool escapePending_ = false;
    UtcWatch utcPastBytes_;
};

// Cuts a KISS byte stream, fed in chunks of any size, into the frames between
// two FEND bytes. Bytes before the first FEND and after the last one are no
// frame; empty frames (two FENDs in a row) are skipped.
class KissFrameSplitter {
public:
    // Calls onFrame(KissFrameView) for every frame that ends in these bytes;
    // the view lasts until onFrame returns.
    template <class OnFrame> void feed(const char* chunk, std::size_t size, OnFrame&& onFrame)
    {
        // Whatever ran since the last chunk may have left them dirty.
        ClearUpperVectorRegisters();
        const char* at = chunk;
        const char* const end = chunk + size;
        while (at != end) {
            if (!afterFirstFend_) {
                const auto* fend =
                    static_cast<const char*>(std::memchr(at, KissFend, static_cast<std::size_t>(end - at)));
                if (!fend) {
                    bytesBeforeFend_ += static_cast<std::uint64_t>(end - at);
                    return;
                }
                afterFirstFend_ = true;
                at = fend + 1;
                continue;
            }
            if (frame_.empty()) {
                // The common case: the whole frame lies in this chunk.
                const KissCopy copy = CopyToFend(at, end, copied_.data(), CopyLimit);
                if (copy.fend) {
                    if (copy.length > 0)
                        onFrame(copiedView(copy.length));
                    at = copy.fend + 1;
                    continue;
                }
            }
            // The frame began in an earlier chunk, goes on in the next, or is long.
            const auto* fend = static_cast<const char*>(std::memchr(at, KissFend, static_cast<std::size_t>(end - at)));
            if (!fend) {
                frame_.append(raw(at), static_cast<std::size_t>(end - at));
                return;
            }
            frame_.append(raw(at), static_cast<std::size_t>(fend - at));
            frame_.finish();
            if (!frame_.empty())
                onFrame(frame_.view());
            frame_.start();
            at = fend + 1;
        }
    }

    // Bytes after the last FEND so far, or all of them before any FEND: they
    // make no frame (yet).
    std::uint64_t bytesAfterLastFend() const { return afterFirstFend_ ? frame_.rawBytes() : bytesBeforeFend_; }

private:
    static constexpr std::size_t Capacity = std::tuple_size_v<FrameBuffer>;
    // Frames up to this many bytes are copied in one pass; longer ones go
    // through KissFrame.
    static constexpr std::size_t CopyLimit = 2 * Capacity;

    static const std::uint8_t* raw(const char* bytes) { return reinterpret_cast<const std::uint8_t*>(bytes); }

    KissFrameView copiedView(std::size_t length) const
    {
        const bool past = length > Capacity && HasUtc(copied_.data() + Capacity - 2, length - Capacity + 2);
        const auto* const data = reinterpret_cast<const char*>(copied_.data());
        return {{data, std::min(length, Capacity)}, length, past, {data, length}};
    }

    KissFrame frame_;
    bool afterFirstFend_ = false;
    std::uint64_t bytesBeforeFend_ = 0;
    std::array<std::uint8_t, 2 * CopyLimit + 48> copied_;
};

} // namespace mardo

#pragma once

#include "core/telemetry_state.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Where the next FEND lies (null when there is none before end) and whether
// an FESC comes before it.
struct KissScan {
    const char* fend = nullptr;
    bool escaped = false;
};

// Both searches in one pass: a frame is a few dozen bytes, too short for two
// library searches to pay for their start.
inline KissScan ScanToFend(const char* at, const char* end)
{
    bool escaped = false;
#if defined(__SSE2__)
    constexpr std::size_t Block = 16;
    const __m128i fends = _mm_set1_epi8(static_cast<char>(KissFend));
    const __m128i escapes = _mm_set1_epi8(static_cast<char>(KissFesc));
    for (; static_cast<std::size_t>(end - at) >= Block; at += Block) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const auto fendBits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, fends)));
        const auto escapeBits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, escapes)));
        if (fendBits != 0) {
            const unsigned first = static_cast<unsigned>(__builtin_ctz(fendBits));
            escaped = escaped || (escapeBits & ((1u << first) - 1)) != 0;
            return {at + first, escaped};
        }
        escaped = escaped || escapeBits != 0;
    }
    for (; at != end; ++at) {
        if (*at == static_cast<char>(KissFend))
            return {at, escaped};
        escaped = escaped || *at == static_cast<char>(KissFesc);
    }
    return {nullptr, escaped};
#else
    const auto* fend = static_cast<const char*>(std::memchr(at, KissFend, static_cast<std::size_t>(end - at)));
    const char* const stop = fend ? fend : end;
    escaped = std::memchr(at, KissFesc, static_cast<std::size_t>(stop - at)) != nullptr;
    return {fend, escaped};
#endif
}

// A frame as the splitter hands it over: its bytes, escapes undone, at most as
// many as the frame buffer holds; length counts them all.
struct KissFrameView {
    std::string_view bytes;
    std::size_t length = 0;

    bool fits() const { return length <= std::tuple_size_v<FrameBuffer>; }
};

// One KISS frame, escapes undone as its bytes arrive. Only the bytes that fit
// into the frame buffer are kept; a longer frame is only measured, so a file
// without FEND bytes cannot make it grow.
class KissFrame {
public:
    void start()
    {
        length_ = 0;
        rawBytes_ = 0;
        escapePending_ = false;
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
    KissFrameView view() const
    {
        return {{reinterpret_cast<const char*>(bytes_.data()), std::min(length_, bytes_.size())}, length_};
    }

private:
    void put(std::uint8_t byte)
    {
        if (length_ < bytes_.size())
            bytes_[length_] = byte;
        ++length_;
    }

    void putRun(const std::uint8_t* run, std::size_t count)
    {
        if (length_ < bytes_.size())
            CopyFrameBytes(bytes_.data() + length_, run, std::min(count, bytes_.size() - length_));
        length_ += count;
    }

    std::array<std::uint8_t, std::tuple_size_v<FrameBuffer>> bytes_{};
    std::size_t length_ = 0;
    std::size_t rawBytes_ = 0;
    bool escapePending_ = false;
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
        const char* at = chunk;
        const char* const end = chunk + size;
        while (at != end) {
            const KissScan scan = ScanToFend(at, end);
            const char* const fend = scan.fend;
            if (!afterFirstFend_) {
                if (!fend)
                    return;
                afterFirstFend_ = true;
            } else if (!fend) {
                frame_.append(raw(at), static_cast<std::size_t>(end - at));
                return;
            } else {
                const auto count = static_cast<std::size_t>(fend - at);
                if (frame_.empty() && count > 0 && !scan.escaped) {
                    // The whole frame lies in this chunk and has no escape: no copy.
                    onFrame(KissFrameView{{at, std::min(count, std::tuple_size_v<FrameBuffer>)}, count});
                } else {
                    frame_.append(raw(at), count);
                    frame_.finish();
                    if (!frame_.empty())
                        onFrame(frame_.view());
                }
            }
            frame_.start();
            at = fend + 1;
        }
    }

private:
    static const std::uint8_t* raw(const char* bytes) { return reinterpret_cast<const std::uint8_t*>(bytes); }

    KissFrame frame_;
    bool afterFirstFend_ = false;
};

} // namespace mardo

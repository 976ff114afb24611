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

// Whether "UTC" occurs in these bytes.
inline bool HasUtc(const std::uint8_t* bytes, std::size_t size)
{
    return size >= 3 && ::memmem(bytes, size, "UTC", 3) != nullptr;
}

// Undoes the KISS escapes of the raw bytes [in, end), none of them FEND, into
// out, which must have room for end - in bytes and 16 more; returns how many
// bytes it wrote. Blocks of 16 bytes are copied whole and only escapes are
// handled one by one; in may be read up to readable (at least end), so
// blocks can run past the frame's end while they stay in the caller's bytes.
inline std::size_t UnescapeKiss(const char* in, const char* end, const char* readable, std::uint8_t* out)
{
    std::uint8_t* const first = out;
    while (in != end) {
#if defined(__SSE2__)
        constexpr std::ptrdiff_t Block = 16;
        if (readable - in >= Block) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            const auto valid = static_cast<unsigned>(std::min(Block, end - in));
            const unsigned escapes =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(KissFesc))))) &
                ((1u << valid) - 1);
            if (escapes == 0) {
                in += valid;
                out += valid;
                continue;
            }
            const auto at = static_cast<unsigned>(__builtin_ctz(escapes));
            in += at;
            out += at;
        } else
#endif
        {
            while (in != end && static_cast<std::uint8_t>(*in) != KissFesc)
                *out++ = static_cast<std::uint8_t>(*in++);
            if (in == end)
                break;
        }
        // *in is FESC.
        ++in;
        if (in != end && static_cast<std::uint8_t>(*in) == KissTfend) {
            *out++ = KissFend;
            ++in;
        } else if (in != end && static_cast<std::uint8_t>(*in) == KissTfesc) {
            *out++ = KissFesc;
            ++in;
        } else {
            *out++ = KissFesc; // before any other byte, or last: stays as it is
        }
    }
    return static_cast<std::size_t>(out - first);
}

// A frame as the splitter hands it over: its bytes, escapes undone, at most as
// many as the frame buffer holds; length counts them all.
struct KissFrameView {
    std::string_view bytes;
    std::size_t length = 0;
    // For a frame that does not fit: "UTC" occurs in it, reaching past bytes.
    bool utcPastBytes = false;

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
        utcPastBytes_ = false;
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
        return {{reinterpret_cast<const char*>(bytes_.data()), std::min(length_, bytes_.size())}, length_,
                utcPastBytes_};
    }

private:
    void put(std::uint8_t byte) { putRun(&byte, 1); }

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

    // Bytes past the frame buffer are only looked at for "UTC": a text time
    // stamp of any length sets the receive time.
    void notePastBytes(const std::uint8_t* run, std::size_t count)
    {
        if (length_ - count == bytes_.size()) // the first bytes past: the last two kept come before them
            lastTwo_ = static_cast<unsigned>(bytes_[bytes_.size() - 2] << 8 | bytes_[bytes_.size() - 1]);
        for (std::size_t i = 0; i < count && !utcPastBytes_; ++i) {
            utcPastBytes_ = lastTwo_ == ('U' << 8 | 'T') && run[i] == 'C';
            lastTwo_ = (lastTwo_ << 8 | run[i]) & 0xFFFF;
        }
    }

    std::array<std::uint8_t, std::tuple_size_v<FrameBuffer>> bytes_{};
    std::size_t length_ = 0;
    std::uint64_t rawBytes_ = 0;
    bool escapePending_ = false;
    bool utcPastBytes_ = false;
    unsigned lastTwo_ = 0;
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
                if (!fend) {
                    bytesBeforeFend_ += static_cast<std::uint64_t>(end - at);
                    return;
                }
                afterFirstFend_ = true;
            } else if (!fend) {
                frame_.append(raw(at), static_cast<std::size_t>(end - at));
                return;
            } else {
                const auto count = static_cast<std::size_t>(fend - at);
                if (frame_.empty() && count > 0)
                    wholeFrame(at, fend, end, scan.escaped, onFrame); // the common case: no copy to keep
                else {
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

    // Bytes after the last FEND so far, or all of them before any FEND: they
    // make no frame (yet).
    std::uint64_t bytesAfterLastFend() const { return afterFirstFend_ ? frame_.rawBytes() : bytesBeforeFend_; }

private:
    static constexpr std::size_t Capacity = std::tuple_size_v<FrameBuffer>;
    // Frames with escapes up to this many raw bytes are undone in one go.
    static constexpr std::size_t WholeEscapedLimit = 2 * Capacity;
    static constexpr std::size_t Slack = 16; // UnescapeKiss's stores of whole blocks

    static const std::uint8_t* raw(const char* bytes) { return reinterpret_cast<const std::uint8_t*>(bytes); }

    // A frame that lies whole in the chunk, from at to its closing FEND.
    template <class OnFrame>
    void wholeFrame(const char* at, const char* fend, const char* end, bool escaped, OnFrame& onFrame)
    {
        const auto count = static_cast<std::size_t>(fend - at);
        if (!escaped) {
            // Handed over where it lies.
            const bool past = count > Capacity && HasUtc(raw(at) + Capacity - 2, count - Capacity + 2);
            onFrame(KissFrameView{{at, std::min(count, Capacity)}, count, past});
            return;
        }
        if (count > WholeEscapedLimit) {
            frame_.append(raw(at), count);
            frame_.finish();
            onFrame(frame_.view());
            return;
        }
        const std::size_t length = UnescapeKiss(at, fend, end, unescaped_.data());
        const bool past = length > Capacity && HasUtc(unescaped_.data() + Capacity - 2, length - Capacity + 2);
        onFrame(KissFrameView{{reinterpret_cast<const char*>(unescaped_.data()), std::min(length, Capacity)}, length,
                              past});
    }

    KissFrame frame_;
    bool afterFirstFend_ = false;
    std::uint64_t bytesBeforeFend_ = 0;
    std::array<std::uint8_t, WholeEscapedLimit + Slack> unescaped_;
};

} // namespace mardo

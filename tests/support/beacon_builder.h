#pragma once

// Builds AX.25 telemetry beacons byte by byte for tests.

#include "core/beacon_decoder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mardo::test {

class BeaconBuilder {
public:
    // length is the AX.25 frame length: 112 or 150. Index 0 of bytes() is AX.25 byte 1.
    explicit BeaconBuilder(int length, std::string_view source = "T1OFK", std::string_view destination = "CQ")
        : bytes_(static_cast<std::size_t>(length), 0)
    {
        setAddress(1, destination);
        setAddress(8, source);
        at(7) = 0xE0;
        at(14) = 0x61;
    }

    // Six characters, blank-padded, each shifted left by one bit.
    BeaconBuilder& setAddress(int firstIndex, std::string_view call)
    {
        for (int i = 0; i < 6; ++i) {
            const char c = i < static_cast<int>(call.size()) ? call[static_cast<std::size_t>(i)] : ' ';
            at(firstIndex + i) = static_cast<std::uint8_t>(static_cast<unsigned char>(c) << 1);
        }
        return *this;
    }
    BeaconBuilder& source(std::string_view call) { return setAddress(8, call); }

    // Little-endian field at a FrameBuffer index (1 = first AX.25 byte).
    BeaconBuilder& put(int index, std::uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            at(index + i) = static_cast<std::uint8_t>(value >> (8 * i));
        return *this;
    }
    BeaconBuilder& put16(int index, std::uint16_t value) { return put(index, value, 2); }
    BeaconBuilder& put32(int index, std::uint32_t value) { return put(index, value, 4); }

    std::uint8_t& at(int frameIndex) { return bytes_.at(static_cast<std::size_t>(frameIndex - 1)); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    // Copies the frame into a FrameBuffer with its first byte at index 1.
    void copyTo(FrameBuffer& frame) const
    {
        for (std::size_t i = 0; i < bytes_.size(); ++i)
            frame[i + 1] = bytes_[i];
    }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace mardo::test

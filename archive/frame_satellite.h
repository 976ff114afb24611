#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace mardo::archive {

// The MARDO call sign in the source address of an AX.25 frame (no KISS type
// byte), of any length and kind; nothing for another station's frame or one
// too short to hold two addresses.
std::optional<std::string_view> MardoFrameCall(std::span<const std::uint8_t> ax25);

// 64 bits of the frame's bytes that the archive finds it by. Stored in the
// file: it must never change.
std::uint64_t FrameKey(std::span<const std::uint8_t> ax25);

} // namespace mardo::archive

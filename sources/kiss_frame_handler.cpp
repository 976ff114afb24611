/*
 * Builds the decoder log line of a KISS frame and the remark of a frame too long for the frame
 * buffer.
 */
#include "kiss_frame_handler.h"

#include <algorithm>
#include <charconv>

namespace mardo {

// Built on the stack: the window's log gets a line for every data frame.
void LogKissFrame(DecoderHost& host, std::uint8_t type, std::size_t length, std::string_view remark)
{
    constexpr std::string_view Middle = " | len:  | ";
    char line[128];
    char* const end = line + sizeof line;
    // The fixed parts need at most 36 bytes (three type digits, the 11-byte middle, twenty length
    // digits, CR LF), so a remark up to 80 bytes fits on the stack.
    if (remark.size() > sizeof line - 48) {
        host.appendLog(std::to_string(type) + std::string(Middle) + std::to_string(length) + std::string(remark) +
                       "\r\n");
        return;
    }
    char* at = std::to_chars(line, end, type).ptr;
    at = std::copy(Middle.begin(), Middle.end(), at);
    at = std::to_chars(at, end, length).ptr;
    at = std::copy(remark.begin(), remark.end(), at);
    *at++ = '\r';
    *at++ = '\n';
    host.appendLog({line, static_cast<std::size_t>(at - line)});
}

std::string LongFrameRemark(std::size_t recordedBytes)
{
    std::string remark = " | longer than 256 bytes, skipped";
    // With 0 the remark names no recording.
    if (recordedBytes > 0)
        remark += "; recorded cut to its first " + std::to_string(recordedBytes) + " bytes";
    return remark;
}

} // namespace mardo

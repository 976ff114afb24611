#include "beacon_files.h"

#include "core/receive_time.h"
#include "core/text_helpers.h"
#include "sources/kiss_frame_splitter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

namespace mardo::net {

namespace {

std::ifstream openInput(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    return in;
}

// A text stamp "... 10:11:12.345 UTC": the seconds from the date and time,
// the milliseconds when three digits follow a point after them.
std::optional<std::int64_t> textStampMs(std::string_view text)
{
    const auto seconds = ReceiveTimeSeconds(text);
    if (!seconds)
        return std::nullopt;
    std::int64_t ms = *seconds * 1000;
    if (text.size() >= 23 && text[19] == '.' && std::isdigit(static_cast<unsigned char>(text[20])) &&
        std::isdigit(static_cast<unsigned char>(text[21])) && std::isdigit(static_cast<unsigned char>(text[22])))
        ms += (text[20] - '0') * 100 + (text[21] - '0') * 10 + (text[22] - '0');
    return ms;
}

} // namespace

FileBeacons KissLogBeacons(const std::string& path, BeaconSelector& selector)
{
    std::ifstream in = openInput(path);
    FileBeacons found;
    std::optional<std::int64_t> receivedMs;
    KissFrameSplitter splitter;
    std::vector<char> chunk(1 << 16);
    const auto onFrame = [&](const KissFrameView& frame) {
        if (!frame.fits() || frame.bytes.empty())
            return;
        const std::string_view bytes = frame.bytes;
        if (static_cast<std::uint8_t>(bytes[0]) == 9) {
            const std::string_view stamp = bytes.substr(1);
            if (stamp.find("UTC") != std::string_view::npos) {
                receivedMs = textStampMs(stamp);
            } else if (!stamp.empty() && stamp.size() <= 8) {
                std::uint64_t ms = 0;
                for (const char c : stamp)
                    ms = (ms << 8) | static_cast<std::uint8_t>(c);
                receivedMs = static_cast<std::int64_t>(ms);
            } else {
                receivedMs.reset();
            }
            return;
        }
        const std::string_view ax25 = bytes.substr(1);
        if (!MardoBeaconCall(ax25))
            return;
        if (!receivedMs) {
            ++found.withoutTime;
            return;
        }
        if (auto beacon = selector.select(ax25, *receivedMs))
            found.beacons.push_back(std::move(*beacon));
    };
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (in.gcount() > 0)
            splitter.feed(chunk.data(), static_cast<std::size_t>(in.gcount()), onFrame);
    }
    if (in.bad())
        throw std::runtime_error("cannot read " + path);
    return found;
}

FileBeacons SatnogsExportBeacons(const std::string& path, BeaconSelector& selector)
{
    std::ifstream in = openInput(path);
    FileBeacons found;
    std::string line;
    std::string frame;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < 21)
            continue;
        const std::size_t end = std::min(line.find('|', 20), line.size());
        frame.clear();
        bool hex = (end - 20) % 2 == 0;
        for (std::size_t i = 20; hex && i + 1 < end; i += 2) {
            const int high = HexDigitValue(line[i]);
            const int low = HexDigitValue(line[i + 1]);
            hex = high >= 0 && low >= 0;
            frame += static_cast<char>(high * 16 + low);
        }
        if (!hex || !MardoBeaconCall(frame))
            continue;
        const auto seconds = ReceiveTimeSeconds(std::string_view(line).substr(0, 19));
        if (!seconds) {
            ++found.withoutTime;
            continue;
        }
        if (auto beacon = selector.select(frame, *seconds * 1000))
            found.beacons.push_back(std::move(*beacon));
    }
    return found;
}

} // namespace mardo::net

#include "beacon_decoder.h"

#include "date_time_text.h"
#include "decoder_host.h"
#include "field_readers.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace mardo {

namespace {

constexpr char addressCharacterOf(std::uint8_t byte)
{
    unsigned half = byte >> 1;
    if ((byte & 1) && (half & 1)) // x.5 rounds to the even neighbour
        ++half;
    return static_cast<char>(half);
}

// Every address byte's character: the path text and the satellite test of
// every frame look them up.
constexpr auto AddressCharacters = [] {
    std::array<char, 256> table{};
    for (unsigned b = 0; b < table.size(); ++b)
        table[b] = addressCharacterOf(static_cast<std::uint8_t>(b));
    return table;
}();

} // namespace

char AddressCharacter(std::uint8_t byte)
{
    return AddressCharacters[byte];
}

namespace {

enum class Reader { U16, I32, U32 };

struct Field {
    int channel;
    Reader reader;
    double factor = 1; // multiplied, or the divisor when divide is set
    bool divide = false;
};

constexpr double TempScale = 1.0 / 1024; // exact in double
constexpr double Gibi = 1024.0 * 1024.0 * 1024.0;

// Channels in the order each layout sets them; the offsets come from the catalogue.
// clang-format off
constexpr Field Layout112[] = {
    {0, Reader::U16},  {1, Reader::U16},  {2, Reader::U16},  {3, Reader::U16},
    {4, Reader::U16},  {5, Reader::U16},  {6, Reader::U16},  {7, Reader::U16},
    {8, Reader::U16},  {9, Reader::U16},  {10, Reader::I32, TempScale},
    {11, Reader::I32, TempScale},         {12, Reader::I32, TempScale},
    {13, Reader::I32, TempScale},         {14, Reader::I32, TempScale},
    {15, Reader::I32, TempScale},         {16, Reader::U32}, {17, Reader::U32, Gibi, true},
    {18, Reader::U32}, {19, Reader::U32}, {20, Reader::U32}, {21, Reader::U32},
    {22, Reader::U32}, {23, Reader::U32}, {24, Reader::U32}, {25, Reader::U32},
    {26, Reader::U32},
};

constexpr Field Layout150[] = {
    {16, Reader::U32}, {0, Reader::U16},  {1, Reader::U16},  {2, Reader::U16},
    {3, Reader::U16},  {4, Reader::U16},  {5, Reader::U16},  {6, Reader::U16},
    {7, Reader::U16},  {8, Reader::U16},  {9, Reader::U16},  {27, Reader::U16},
    {28, Reader::U16, 1000, true},        {29, Reader::U16}, {30, Reader::U16, 1000, true},
    {31, Reader::U16}, {32, Reader::U16, 1000, true},        {10, Reader::I32, TempScale},
    {11, Reader::I32, TempScale},         {12, Reader::I32, TempScale},
    {13, Reader::I32, TempScale},         {14, Reader::I32, TempScale},
    {21, Reader::U32}, {22, Reader::U32}, {23, Reader::U32}, {24, Reader::U32},
    {25, Reader::U32}, {17, Reader::U32, Gibi, true},        {18, Reader::U32},
    {19, Reader::U16}, {26, Reader::U16},
};
// clang-format on

constexpr int ObcTimeChannel = 16;

ChannelValueRange rawRange(Reader reader)
{
    switch (reader) {
    case Reader::U16:
        return {0, 65535};
    case Reader::I32:
        return {-2147483648.0, 2147483647.0};
    case Reader::U32:
        break;
    }
    return {0, 4294967295.0};
}

// Widens range by what field gives for its lowest and highest raw value.
void widen(ChannelValueRange& range, const Field& field)
{
    const ChannelValueRange raw = rawRange(field.reader);
    for (const double value : {raw.lowest, raw.highest}) {
        const double scaled = field.divide ? value / field.factor : value * field.factor;
        range.lowest = std::min(range.lowest, scaled);
        range.highest = std::max(range.highest, scaled);
    }
}

constexpr std::size_t CallLength = 6;
constexpr std::size_t DestinationCall = 1;
constexpr int DestinationSsid = 7;
constexpr int SourceSsid = 14;

// The six characters of an address, blanks kept.
char* putCallSign(char* out, const FrameBuffer& frame, std::size_t first)
{
    for (std::size_t i = 0; i < CallLength; ++i)
        *out++ = AddressCharacters[frame[first + i]];
    return out;
}

int ssidOf(std::uint8_t byte)
{
    return (byte & 0x1E) / 2; // 0 to 15
}

char* putSsid(char* out, int ssid)
{
    if (ssid >= 10)
        *out++ = '1';
    *out++ = static_cast<char>('0' + ssid % 10);
    return out;
}

// "DEST  -0 -> SRC   -0", written into out's own memory.
void assignPathText(RecordText& out, const FrameBuffer& frame)
{
    const int destinationSsid = ssidOf(frame[DestinationSsid]);
    const int sourceSsid = ssidOf(frame[SourceSsid]);
    constexpr std::size_t ShortestLength = 2 * CallLength + 8;
    out.resize(ShortestLength + (destinationSsid >= 10) + (sourceSsid >= 10));
    char* at = putCallSign(out.data(), frame, DestinationCall);
    *at++ = '-';
    at = putSsid(at, destinationSsid);
    for (char c : {' ', '-', '>', ' '})
        *at++ = c;
    at = putCallSign(at, frame, SourceCallIndex);
    *at++ = '-';
    putSsid(at, sourceSsid);
}

// One field into its channel through the field readers. Everything about the
// field, its offset included, is known when compiling, so the readers' bounds
// tests fold away and each layout becomes straight-line loads.
template <Field F, int ChannelInfo::*Offset> void readField(TelemetryRecord& record, const FrameBuffer& frame)
{
    constexpr auto channel = static_cast<std::size_t>(F.channel);
    constexpr auto at = static_cast<std::int16_t>(ChannelCatalogue[channel].*Offset);
    double raw;
    if constexpr (F.reader == Reader::U16)
        raw = ReadU16LE(frame, at);
    else if constexpr (F.reader == Reader::I32)
        raw = ReadI32LE(frame, at);
    else
        raw = ReadU32LE(frame, at);
    record.Values[channel] = F.divide ? raw / F.factor : raw * F.factor;
}

template <const auto& Layout> constexpr bool carries(std::size_t channel)
{
    for (const Field& f : Layout)
        if (static_cast<std::size_t>(f.channel) == channel)
            return true;
    return false;
}

template <const auto& Layout, int ChannelInfo::*Offset>
void readFields(TelemetryRecord& record, const FrameBuffer& frame)
{
    // Channels this layout does not carry read 0; the others are all written.
    [&]<std::size_t... C>(std::index_sequence<C...>)
    {
        ((carries<Layout>(C) ? void() : void(record.Values[C] = 0)), ...);
    }
    (std::make_index_sequence<ChannelCount>{});
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (readField<Layout[I], Offset>(record, frame), ...);
    }
    (std::make_index_sequence<std::size(Layout)>{});
}

// The record of a frame already known to be the selected satellite's.
template <const auto& Layout, int ChannelInfo::*Offset>
void decodeMatchedBeacon(TelemetryState& state, DecoderHost& host)
{
    const bool streaming = static_cast<bool>(state.sink);
    const int limit = state.recordLimit;
    if (limit > 0 && state.RecordCount >= limit) {
        if (!state.dropOldestWhenFull || streaming) {
            ++state.ignoredBeacons;
            return;
        }
        state.store.dropFirst();
        --state.RecordCount;
        ++state.droppedRecords;
    }

    const int n = ++state.RecordCount;
    host.setBrowseMaximum(n);

    // Streamed records reuse one record, so its texts keep their memory.
    TelemetryRecord& record = streaming ? state.streamedRecord : state.store.grownSlot(n);
    const FrameBuffer& frame = state.frame;
    assignPathText(record.PathText, frame);
    record.RxTime.assign(state.RxTimeText, 0, DateTimeTextLength);
    readFields<Layout, Offset>(record, frame);
    // The OBC time is a whole unsigned 32-bit count of seconds.
    state.obcTimeText.assign(record.ObcTime, static_cast<std::int64_t>(record.Values[ObcTimeChannel]));

    if (streaming)
        state.sink(n, record);
}

template <const auto& Layout, int ChannelInfo::*Offset> void decodeBeacon(TelemetryState& state, DecoderHost& host)
{
    // Most frames of a log come from other satellites: compare before building any text.
    if (IsBeaconOf(state.frame, host.satelliteText()))
        decodeMatchedBeacon<Layout, Offset>(state, host);
}

} // namespace

bool IsBeaconOf(const FrameBuffer& frame, std::string_view satellite)
{
    char call[CallLength];
    putCallSign(call, frame, SourceCallIndex);
    std::size_t first = 0;
    std::size_t last = CallLength;
    while (first < last && call[first] == ' ')
        ++first;
    while (last > first && call[last - 1] == ' ')
        --last;
    // By hand: a library compare costs more than these few characters.
    if (last - first != satellite.size())
        return false;
    for (std::size_t i = first; i < last; ++i)
        if (call[i] != satellite[i - first])
            return false;
    return true;
}

void BeaconLayout112(TelemetryState& state, DecoderHost& host)
{
    decodeBeacon<Layout112, &ChannelInfo::offset112>(state, host);
}

void BeaconLayout150(TelemetryState& state, DecoderHost& host)
{
    decodeBeacon<Layout150, &ChannelInfo::offset150>(state, host);
}

void DecodeMatchedBeacon112(TelemetryState& state, DecoderHost& host)
{
    decodeMatchedBeacon<Layout112, &ChannelInfo::offset112>(state, host);
}

void DecodeMatchedBeacon150(TelemetryState& state, DecoderHost& host)
{
    decodeMatchedBeacon<Layout150, &ChannelInfo::offset150>(state, host);
}

ChannelValueRange ValueRangeOf(int channel)
{
    ChannelValueRange range; // 0 where a layout does not carry the channel
    for (const std::span<const Field> layout : {std::span<const Field>(Layout112), std::span<const Field>(Layout150)}) {
        for (const Field& field : layout) {
            if (field.channel == channel)
                widen(range, field);
        }
    }
    return range;
}

} // namespace mardo

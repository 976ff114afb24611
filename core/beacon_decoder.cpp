#include "beacon_decoder.h"

#include "date_time_text.h"
#include "decoder_host.h"
#include "field_readers.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace mardo {

char AddressCharacter(std::uint8_t byte)
{
    unsigned half = byte >> 1;
    if ((byte & 1) && (half & 1)) // x.5 rounds to the even neighbour
        ++half;
    return static_cast<char>(half);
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

constexpr std::size_t CallLength = 6;
constexpr int DestinationCall = 1;
constexpr int DestinationSsid = 7;
constexpr int SourceCall = 8;
constexpr int SourceSsid = 14;

// The six characters of an address, blanks kept.
char* putCallSign(char* out, const FrameBuffer& frame, int first)
{
    for (std::size_t i = 0; i < CallLength; ++i)
        *out++ = AddressCharacter(frame[static_cast<std::size_t>(first) + i]);
    return out;
}

char* putSsid(char* out, std::uint8_t byte)
{
    const int ssid = (byte & 0x1E) / 2; // 0 to 15
    if (ssid >= 10)
        *out++ = '1';
    *out++ = static_cast<char>('0' + ssid % 10);
    return out;
}

// "DEST  -0 -> SRC   -0"
void assignPathText(std::string& out, const FrameBuffer& frame)
{
    char text[2 * CallLength + 10];
    char* at = putCallSign(text, frame, DestinationCall);
    *at++ = '-';
    at = putSsid(at, frame[DestinationSsid]);
    for (char c : {' ', '-', '>', ' '})
        *at++ = c;
    at = putCallSign(at, frame, SourceCall);
    *at++ = '-';
    at = putSsid(at, frame[SourceSsid]);
    out.assign(text, static_cast<std::size_t>(at - text));
}

// One field into its channel; everything about the field is known when
// compiling, so each layout becomes straight-line code.
template <Field F> void readField(TelemetryRecord& record, const FrameBuffer& frame, int ChannelInfo::*offset)
{
    constexpr auto channel = static_cast<std::size_t>(F.channel);
    const auto at = static_cast<std::int16_t>(ChannelCatalogue[channel].*offset);
    double raw = 0;
    if constexpr (F.reader == Reader::U16)
        raw = ReadU16LE(frame, at);
    else if constexpr (F.reader == Reader::I32)
        raw = ReadI32LE(frame, at);
    else
        raw = ReadU32LE(frame, at);
    record.Values[channel] = F.divide ? raw / F.factor : raw * F.factor;
    if constexpr (F.channel == ObcTimeChannel)
        AssignDateTimeText(record.ObcTime, UnixSecondsToDateTime(record.Values[channel]));
}

template <const auto& Layout>
void readFields(TelemetryRecord& record, const FrameBuffer& frame, int ChannelInfo::*offset)
{
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (readField<Layout[I]>(record, frame, offset), ...);
    }
    (std::make_index_sequence<std::size(Layout)>{});
}

template <const auto& Layout> void decodeBeacon(TelemetryState& state, DecoderHost& host, int ChannelInfo::*offset)
{
    const FrameBuffer& frame = state.Frame;
    // Most frames of a log come from other satellites: compare before building any text.
    if (!IsBeaconOf(frame, host.satelliteText()))
        return;

    const bool streaming = static_cast<bool>(state.Sink);
    const int limit = streaming ? state.RecordLimit : std::min(state.RecordLimit, RecordStore::Capacity);
    if (limit > 0 && state.RecordCount >= limit) {
        ++state.IgnoredBeacons;
        return;
    }

    const int n = ++state.RecordCount;
    host.setBrowseMaximum(n);

    // Streamed records reuse one record, so its texts keep their memory.
    TelemetryRecord& record = streaming ? state.StreamedRecord : state.Store.slot(n);
    record.Values.fill(0); // channels this layout does not carry read 0
    record.ObcTime.clear();
    assignPathText(record.PathText, frame);
    record.RxTime.assign(state.RxTimeText, 0, 19);
    readFields<Layout>(record, frame, offset);

    if (streaming)
        state.Sink(n, record);
}

} // namespace

bool IsBeaconOf(const FrameBuffer& frame, std::string_view satellite)
{
    char call[CallLength];
    putCallSign(call, frame, SourceCall);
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
    decodeBeacon<Layout112>(state, host, &ChannelInfo::offset112);
}

void BeaconLayout150(TelemetryState& state, DecoderHost& host)
{
    decodeBeacon<Layout150>(state, host, &ChannelInfo::offset150);
}

} // namespace mardo

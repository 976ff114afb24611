// Arbitrary frames of both beacon lengths through the decoder, and arbitrary
// doubles through the number texts the view and the exports print.
#include "core/beacon_decoder.h"
#include "core/decoder_host.h"
#include "core/number_text.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {
class FuzzHost : public mardo::DecoderHost {
public:
    std::string satellite;
    std::string satelliteText() const override { return satellite; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static mardo::TelemetryState state; // kept across inputs, as in the program
    FuzzHost host;
    const std::size_t callLength = data[0] % 8;
    const bool wide = data[1] & 1;
    data += 2;
    size -= 2;
    if (size < callLength)
        return 0;
    host.satellite.assign(reinterpret_cast<const char*>(data), callLength);
    data += callLength;
    size -= callLength;

    const std::size_t length = wide ? mardo::BeaconLength150 : mardo::BeaconLength112;
    std::memcpy(state.frame.data() + 1, data, std::min(size, length));
    if (state.RecordCount >= mardo::RecordStore::Capacity)
        state.beginFile();
    if (wide)
        mardo::BeaconLayout150(state, host);
    else
        mardo::BeaconLayout112(state, host);

    for (std::size_t i = 0; i + sizeof(double) <= size; i += sizeof(double)) {
        double value;
        std::memcpy(&value, data + i, sizeof value);
        (void)mardo::GeneralNumberText(value, ',');
        (void)mardo::PatternNumberText(value, 2);
        (void)mardo::PatternNumberText(value, 4);
    }
    return 0;
}

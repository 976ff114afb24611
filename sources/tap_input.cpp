#include "tap_input.h"

#include "read_input.h"

#include "core/decoder_host.h"
#include "core/telemetry_state.h"

namespace mardo {

namespace {

// Decodes no satellite and wants no log.
class FramesOnlyHost : public DecoderHost {
public:
    std::string satelliteText() const override { return {}; }
    bool wantsLog() const override { return false; }
};

} // namespace

void TapInput(InputFormat format, const std::string& path, FrameTap& tap)
{
    TelemetryState state;
    state.CurrentInputPath = path;
    state.allFrames = &tap;
    state.sink = [](int, const TelemetryRecord&) {}; // no record is wanted
    FramesOnlyHost host;
    ReadInput(format, path, state, host);
}

} // namespace mardo

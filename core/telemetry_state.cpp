/*
 * Clears the record count and marks a store restart, so per-record tallies such as
 * RecordLimitTally start again.
 */
#include "telemetry_state.h"

#include "decoder_host.h"

namespace mardo {

void ResetStoreAndGrid(TelemetryState& state, DecoderHost& host)
{
    state.RecordCount = 0;
    state.ignoredBeacons = 0;
    ++state.storeStarts;
    host.writeCatalogueToGrid();
}

} // namespace mardo

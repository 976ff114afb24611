#include "telemetry_state.h"

#include "decoder_host.h"

#include <cstdlib>
#include <sys/mman.h>

namespace mardo {

void* NewRecordSlab(std::size_t bytes)
{
    void* const slab = std::aligned_alloc(bytes, bytes);
    if (!slab)
        throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    ::madvise(slab, bytes, MADV_HUGEPAGE); // a hint: without huge pages the slab works the same
#endif
    return slab;
}

void FreeRecordSlab(void* slab)
{
    std::free(slab);
}

void ResetStoreAndGrid(TelemetryState& state, DecoderHost& host)
{
    state.RecordCount = 0;
    state.ignoredBeacons = 0;
    host.writeCatalogueToGrid();
}

} // namespace mardo

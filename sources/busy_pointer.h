#pragma once

#include "core/decoder_host.h"

namespace mardo {

// Shows the busy pointer for the life of a reader and puts the normal one back
// on every way out, a thrown FileError included.
class BusyPointer {
public:
    explicit BusyPointer(DecoderHost& host) : host_(&host) { host_->setBusy(true); }
    ~BusyPointer() { end(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

    // The normal pointer now, before the view is refreshed.
    void end()
    {
        if (host_) {
            host_->setBusy(false);
            host_ = nullptr;
        }
    }

private:
    DecoderHost* host_;
};

} // namespace mardo

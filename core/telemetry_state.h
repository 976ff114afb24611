#pragma once

#include "channel_catalogue.h"
#include "date_time_text.h"
#include "huge_pages.h"
#include "record_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mardo {

class DecoderHost;
class FrameTap;

// One decoded beacon.
struct TelemetryRecord {
    std::array<double, ChannelCount> Values{};
    RecordText PathText; // "DEST  -0 -> SRC   -0"
    RecordText RxTime;   // at most 19 characters of the receive time
    RecordText ObcTime;  // channel 16 as date-time text, empty when out of range
};

// The frame being decoded; index 1 holds the first byte of the AX.25 frame.
using FrameBuffer = std::array<std::uint8_t, 256>;

// Record slots 1 to N in chunks of ChunkSize: the first chunk is allocated
// with the store, later ones as records arrive, so a store that grows never
// moves the records it already holds. Chunks are never freed: dropFirst()
// renumbers the slots instead, and a chunk emptied at the front is reused at
// the back. They lie in slabs of 2 MiB that the kernel is asked to back with
// huge pages: faulting in a million records page by page takes most of the
// time of a first open.
class RecordStore {
public:
    // The store's size unless conf.ini asks for more (or for no limit).
    static constexpr int Capacity = 1000;
    static constexpr int ChunkSize = 1000;

    RecordStore() { addChunk(); }

    // n is 1-based; a slot that was never allocated is a programming error.
    TelemetryRecord& slot(int n) { return chunkOf(n)[indexInChunk(n)]; }
    const TelemetryRecord& slot(int n) const { return chunkOf(n)[indexInChunk(n)]; }

    // Slots n to at most n + count - 1, as far as they lie side by side in
    // memory (at least slot n): reading many records run by run lets the
    // processor fetch ahead.
    std::span<const TelemetryRecord> run(int n, int count) const
    {
        const std::size_t index = indexInChunk(n);
        const std::size_t length =
            std::min<std::size_t>(ChunkSize - index, static_cast<std::size_t>(std::max(1, count)));
        return {chunkOf(n).data() + index, length};
    }

    // Slot n, allocating the chunks up to it first.
    TelemetryRecord& grownSlot(int n)
    {
        while (n > allocatedSlots())
            addChunk();
        return slot(n);
    }

    int allocatedSlots() const { return static_cast<int>(chunks_.size()) * ChunkSize - first_; }

    // Slot 1 leaves; slot n + 1 becomes slot n. Costs no copy of a record.
    void dropFirst()
    {
        if (++first_ < ChunkSize)
            return;
        first_ = 0;
        std::rotate(chunks_.begin(), chunks_.begin() + 1, chunks_.end());
    }

private:
    using Chunk = std::array<TelemetryRecord, ChunkSize>;
    static constexpr std::size_t SlabBytes = std::size_t{2} << 20;
    static constexpr std::size_t ChunksPerSlab = SlabBytes / sizeof(Chunk);
    static_assert(ChunksPerSlab >= 1);

    struct ChunkEnd { // the slab frees the memory
        void operator()(Chunk* chunk) const { chunk->~Chunk(); }
    };

    void addChunk()
    {
        const std::size_t inSlab = chunks_.size() % ChunksPerSlab;
        if (inSlab == 0)
            slabs_.emplace_back(SlabBytes);
        void* const place = static_cast<char*>(slabs_.back().get()) + inSlab * sizeof(Chunk);
        chunks_.emplace_back(new (place) Chunk());
    }
    std::size_t indexInChunk(int n) const { return static_cast<std::size_t>((n - 1 + first_) % ChunkSize); }
    Chunk& chunkOf(int n) const
    {
        if (n < 1)
            throw std::out_of_range("record number below 1");
        return *chunks_.at(static_cast<std::size_t>((n - 1 + first_) / ChunkSize));
    }

    std::vector<HugePageBlock> slabs_; // records in huge pages; outlives the chunks in it
    std::vector<std::unique_ptr<Chunk, ChunkEnd>> chunks_;
    int first_ = 0; // where slot 1 lies in the first chunk
};

// Called for every accepted beacon instead of storing it, so a caller can
// stream any number of records (n counts from 1 within the file).
using RecordSink = std::function<void(int n, const TelemetryRecord& record)>;

// A beacon's receive time as the reader holds it: the text of a text stamp
// or a SatNOGS line, or the milliseconds of a binary stamp (or of the
// arrival of live bytes) whose text is written only when asked for.
struct BeaconTime {
    std::string_view text;          // when not binary
    std::uint64_t milliseconds = 0; // when binary
    bool binary = false;

    static BeaconTime ofText(std::string_view text) { return {text, 0, false}; }
    static BeaconTime ofMilliseconds(std::uint64_t milliseconds) { return {{}, milliseconds, true}; }
};

// Sees every beacon of either length that a reader passes, of any call
// sign, with its receive time: what an overview of all satellites is made
// from in the same pass over the input.
class BeaconTap {
public:
    virtual ~BeaconTap() = default;
    virtual void beacon(const FrameBuffer& frame, bool layout112, const BeaconTime& time) = 0;
};

// Everything the decoding runs share. The window owns one; the command-line
// decoder and the tests make their own.
struct TelemetryState {
    RecordStore store;
    int RecordCount = 0; // records of the current file, also the last filled slot
    FrameBuffer frame{};
    std::string RxTimeText;   // receive time of the frame being decoded
    UnixTimeText obcTimeText; // writes every record's OBC time
    std::string CurrentInputPath;

    // Beacons of the selected satellite that arrived after the store (or
    // recordLimit) was full; reset with RecordCount at the start of each file.
    int ignoredBeacons = 0;
    // At most this many records per file; 0 means no limit.
    int recordLimit = RecordStore::Capacity;
    // Live reception: a beacon that finds the store full pushes the oldest
    // record out instead of being ignored, so the newest ones are kept.
    bool dropOldestWhenFull = false;
    // Records pushed out so, since the start of the file.
    long long droppedRecords = 0;
    // Times the store has started again from no records (a new file, a
    // reset): whoever keeps something per record starts again with it.
    std::uint64_t storeStarts = 0;
    // When set, accepted records go here and the store is left alone.
    RecordSink sink;
    // The record handed to sink, refilled for each beacon.
    TelemetryRecord streamedRecord;
    // When set, every beacon of any satellite goes here too.
    BeaconTap* allBeacons = nullptr;
    // When set, every data frame of the input goes here, as the reader has
    // it: beacons or not, decoded or not (see core/frame_tap.h).
    FrameTap* allFrames = nullptr;

    // Starts a new file: no records yet, no beacon ignored.
    void beginFile()
    {
        RecordCount = 0;
        ignoredBeacons = 0;
        droppedRecords = 0;
        ++storeStarts;
    }
};

// RecordCount to 0 and the catalogue into the channel grid; the slots,
// the frame buffer and the receive time stay as they are.
void ResetStoreAndGrid(TelemetryState& state, DecoderHost& host);

} // namespace mardo

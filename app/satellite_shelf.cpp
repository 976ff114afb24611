/*
 * Keeps per-satellite record stores. The shown satellite's records live in the window's
 * TelemetryState and the rest live on shelves, with one extra shelf for a call sign not in the
 * list. append writes into whichever place holds that satellite's records, show swaps stores
 * between the state and the shelves, and recordCount reads from the same place. shown_ starts on
 * the first satellite, so it is shown before any call to show.
 */
#include "satellite_shelf.h"

#include <algorithm>
#include <utility>

namespace mardo {

SatelliteShelf::SatelliteShelf(TelemetryState& state, std::vector<std::string> satellites)
    : state_(state), satellites_(std::move(satellites)), shelves_(satellites_.size() + 1)
{
    // With an empty list shown_ stays unset, which selects the extra shelf.
    if (!satellites_.empty())
        shown_ = 0;
}

std::optional<std::size_t> SatelliteShelf::indexOf(const std::string& callSign) const
{
    const auto at = std::find(satellites_.begin(), satellites_.end(), callSign);
    if (at == satellites_.end())
        return std::nullopt;
    return static_cast<std::size_t>(at - satellites_.begin());
}

SatelliteShelf::Shelf& SatelliteShelf::shelfOf(std::optional<std::size_t> index)
{
    // No index selects the last shelf, the one for other call signs.
    return shelves_[index ? *index : satellites_.size()];
}

void SatelliteShelf::beginFile()
{
    state_.beginFile();
    for (Shelf& shelf : shelves_)
        shelf = {std::move(shelf.store), 0, 0, 0};
}

void SatelliteShelf::append(std::size_t index, std::span<TelemetryRecord> records)
{
    if (records.empty())
        return;
    const bool shown = shown_ == index;
    Shelf& shelf = shelves_[index];
    if (!shown && !shelf.store)
        shelf.store.emplace();
    RecordStore& store = shown ? state_.store : *shelf.store;
    int& count = shown ? state_.RecordCount : shelf.count;
    long long& dropped = shown ? state_.droppedRecords : shelf.dropped;
    // Example with a limit of 3 and count 3: the fourth record drops the first, count goes to 2,
    // then the record takes slot 3.
    const int limit = state_.dropOldestWhenFull ? state_.recordLimit : 0;
    for (TelemetryRecord& record : records) {
        if (limit > 0 && count >= limit) {
            store.dropFirst();
            --count;
            ++dropped;
        }
        // Slots count from 1, so count is also the number of the record just written.
        store.grownSlot(++count) = std::move(record);
    }
}

void SatelliteShelf::setIgnored(std::size_t index, int ignored)
{
    if (shown_ == index)
        state_.ignoredBeacons = ignored;
    else
        shelves_[index].ignored = ignored;
}

int SatelliteShelf::recordCount(const std::string& callSign) const
{
    const auto index = indexOf(callSign);
    // An unknown call sign gives nullopt, which matches shown_ only while the extra shelf is
    // shown; otherwise it has 0 records.
    if (index == shown_)
        return state_.RecordCount;
    return index ? shelves_[*index].count : 0;
}

bool SatelliteShelf::show(const std::string& callSign)
{
    const std::optional<std::size_t> index = indexOf(callSign);
    // Comparing optionals means one unknown call sign shown makes any other unknown one count as
    // already shown.
    if (index == shown_)
        return false;
    // The shown records back on their shelf, the new ones out.
    Shelf& old = shelfOf(shown_);
    old.count = state_.RecordCount;
    old.ignored = state_.ignoredBeacons;
    old.dropped = state_.droppedRecords;
    if (!old.store)
        old.store.emplace(std::move(state_.store));
    else
        std::swap(*old.store, state_.store);
    Shelf& next = shelfOf(index);
    if (next.store) {
        std::swap(*next.store, state_.store);
    } else {
        // Nothing kept for it: the slots of the old store lend their memory.
        next.store.emplace();
        std::swap(*next.store, state_.store);
    }
    state_.RecordCount = next.count;
    state_.ignoredBeacons = next.ignored;
    state_.droppedRecords = next.dropped;
    ++state_.storeStarts; // whoever keeps something per record starts again
    shown_ = index;
    return true;
}

} // namespace mardo

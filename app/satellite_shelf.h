#pragma once

#include "core/telemetry_state.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mardo {

// The records of every satellite of the list from the last input. The
// satellite shown has its records in the window's TelemetryState (where the
// view, the exports and live reception find them); the others wait here, and
// a satellite change swaps stores without copying a record. A call sign that
// is none of the list's has no records.
class SatelliteShelf {
public:
    SatelliteShelf(TelemetryState& state, std::vector<std::string> satellites);

    const std::vector<std::string>& satellites() const { return satellites_; }

    // A new file: no records for anyone (the shown satellite's through
    // TelemetryState::beginFile).
    void beginFile();
    // Records of satellite index (in list order) after those it has. Past
    // the state's record limit the oldest ones make room, when the state
    // says so (a live recording read again keeps its newest records).
    void append(std::size_t index, std::span<TelemetryRecord> records);
    // Beacons of satellite index that arrived after its store was full.
    void setIgnored(std::size_t index, int ignored);

    // callSign's records into the window's state. False when it is already shown.
    bool show(const std::string& callSign);
    // The list index of the satellite shown, none for another call sign.
    std::optional<std::size_t> shownIndex() const { return shown_; }
    // Records held for callSign.
    int recordCount(const std::string& callSign) const;

private:
    struct Shelf {
        std::optional<RecordStore> store; // made with the first record
        int count = 0;
        int ignored = 0;
        long long dropped = 0;
    };
    Shelf& shelfOf(std::optional<std::size_t> index);
    std::optional<std::size_t> indexOf(const std::string& callSign) const;

    TelemetryState& state_;
    std::vector<std::string> satellites_;
    std::vector<Shelf> shelves_; // one per satellite, then one for any other call sign
    std::optional<std::size_t> shown_;
};

} // namespace mardo

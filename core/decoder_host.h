#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mardo {

// What a frame source found in one file, beside the records.
struct SourceCounts {
    long long frames = 0;                  // KISS frames between two FEND bytes, or SatNOGS lines
    long long timeStamps = 0;              // KISS time-stamp frames
    long long copies = 0;                  // SatNOGS lines left out: their frame was decoded from another line
    std::uint64_t bytesAfterLastFrame = 0; // KISS bytes after the last FEND (all of them without one)
};

// What the decoding code needs from whoever drives it: the window, the
// command-line decoder or a test. Every call but satelliteText() may be ignored.
class DecoderHost {
public:
    virtual ~DecoderHost() = default;

    // The call sign whose beacons are kept, compared unchanged (not trimmed).
    virtual std::string satelliteText() const = 0;
    // The browse range grows with each accepted beacon.
    virtual void setBrowseMaximum(int /*maximum*/) {}
    // The diagnostic log of the frame sources; each line arrives with its CR LF.
    virtual void appendLog(std::string_view /*text*/) {}
    // False when appendLog would throw every line away: the readers then do
    // not build the lines, nor count what only the log reports.
    virtual bool wantsLog() const { return true; }
    virtual void clearLog() {}
    // Progress while a long file is read ("200", "100", ...).
    virtual void showProgress(std::string_view /*text*/) {}
    virtual void setBusy(bool /*busy*/) {}
    // Lets pending window events run (repaints) during a long run.
    virtual void letEventsRun() {}
    // Brings the view up to date at the end of a file: channel 0 selected and
    // charted, the record at the browse position shown.
    virtual void refreshView() {}
    // Beacons of the selected satellite that did not fit into the record store.
    virtual void reportIgnoredBeacons(int /*count*/) {}
    // A fixed-text message box.
    virtual void showMessage(std::string_view /*text*/) {}
    // Writes the channel captions and units into the channel grid.
    virtual void writeCatalogueToGrid() {}
    // Once per file, after its last frame.
    virtual void reportSourceCounts(const SourceCounts& /*counts*/) {}
};

} // namespace mardo

#pragma once

#include "core/channel_catalogue.h"
#include "core/telemetry_state.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mardo::cli {

// Turns records into CSV lines on a second thread and hands the text to
// write() there, so that decoding and writing the text share the cores. The
// lines come out in the order of add(), each as AppendCsvRecordLine writes it.
class CsvPipeline {
public:
    using Write = std::function<void(std::string_view)>;

    CsvPipeline(Write write, char decimalSeparator);
    // Stops the thread; what was added but not finished is dropped.
    ~CsvPipeline();
    CsvPipeline(const CsvPipeline&) = delete;
    CsvPipeline& operator=(const CsvPipeline&) = delete;

    // On the decoding thread. Throws what write() threw on the other thread,
    // so that the decoding stops when the output fails.
    void add(const TelemetryRecord& record);
    // Writes everything added and waits for it; throws what write() threw.
    void finish();

private:
    // What the CSV line needs of a record: no text that needs memory of its own.
    struct Line {
        std::array<char, 19> time;
        std::uint8_t timeLength = 0;
        std::string longTime; // a receive time of more than 19 characters (the decoders give none)
        std::array<double, ChannelCount> values;
    };
    using Batch = std::vector<Line>;

    void hand(); // the filled batch to the writing thread
    void run();  // the writing thread

    Write write_;
    char decimalSeparator_;
    Batch filling_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> queued_; // filled, waiting to be written
    std::vector<Batch> spare_; // written, to be filled again
    bool closing_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace mardo::cli

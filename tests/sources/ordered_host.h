#pragma once

// A RecordingHost that also notes the order of the calls that frame a read.

#include "tests/support/recording_host.h"

#include <string>
#include <vector>

namespace mardo::test {

class OrderedHost : public RecordingHost {
public:
    std::vector<std::string> events;

    void setBusy(bool b) override
    {
        RecordingHost::setBusy(b);
        events.push_back(b ? "busy" : "normal");
    }
    void letEventsRun() override
    {
        RecordingHost::letEventsRun();
        events.push_back("events");
    }
    void reportIgnoredBeacons(int count) override
    {
        RecordingHost::reportIgnoredBeacons(count);
        events.push_back("ignored " + std::to_string(count));
    }
    void refreshView() override
    {
        RecordingHost::refreshView();
        events.push_back("refresh");
    }
};

} // namespace mardo::test

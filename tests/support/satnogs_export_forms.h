#pragma once

// SatNOGS export lines in the forms the network has written over the years,
// with the records a reader must make of them: the same table runs through
// the reader, mardo-decode and the window.

#include "tests/support/beacon_builder.h"

#include <string>
#include <vector>

namespace mardo::test {

struct ExportForm {
    const char* name;
    std::string text;
    std::vector<std::string> receiveTimes; // of the T1OFK records, in record order
    std::vector<double> batteryVoltages;   // channel 0 of the same records
    int lines = 0;
    int copies = 0; // lines left out: their beacon came before
};

inline std::string ExportHex(const BeaconBuilder& beacon, bool lower = false)
{
    const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : beacon.bytes()) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

inline BeaconBuilder ExportBeacon(std::uint16_t batteryVoltage, int length = 112)
{
    BeaconBuilder built(length);
    built.put16(length == 112 ? 25 : 29, batteryVoltage);
    return built;
}

inline std::vector<ExportForm> ExportForms()
{
    const std::string a = ExportHex(ExportBeacon(1));
    const std::string b = ExportHex(ExportBeacon(2, 150));
    const std::string t1 = "2024-03-10 09:53:03";
    const std::string t2 = "2024-03-10 09:51:00";
    const std::string t3 = "2024-03-10 09:50:00";
    const std::string t4 = "2024-03-10 09:48:00";
    return {
        {"two columns, CR LF", t1 + "|" + b + "\r\n" + t2 + "|" + a + "\r\n", {t2, t1}, {1, 2}, 2, 0},
        {"two columns, LF", t1 + "|" + b + "\n" + t2 + "|" + a + "\n", {t2, t1}, {1, 2}, 2, 0},
        {"four columns, no observer",
         t1 + "|" + b + "||Station_7-JN58\n" + t2 + "|" + a + "||Station_12\n",
         {t2, t1},
         {1, 2},
         2,
         0},
        {"four columns with observer",
         t1 + "|" + b + "|observer one|Station_7-JN58\r\n" + t2 + "|" + a + "|op|Station_12\r\n",
         {t2, t1},
         {1, 2},
         2,
         0},
        // Newest first, as exported: the copy read first (the last line) is the earliest reception.
        {"copies from three stations, interleaved",
         t1 + "|" + b + "||Station_1\n" + t2 + "|" + a + "||Station_1\n" + t2 + "|" + b + "||Station_2\n" + t3 + "|" +
             a + "||Station_2\n" + t4 + "|" + b + "||Station_3\n",
         {t4, t3},
         {2, 1},
         5,
         3},
        {"one frame in upper and lower case",
         t1 + "|" + ExportHex(ExportBeacon(1), true) + "\r\n" + t2 + "|" + a + "\r\n",
         {t2},
         {1},
         2,
         1},
    };
}

} // namespace mardo::test

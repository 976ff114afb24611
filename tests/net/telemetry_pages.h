#pragma once

// The telemetry side of SatNOGS DB for the tests: frames served newest first
// in pages of 25, the next page named by a Link header, a page past the end
// answered with 404, requests without the right Token answered with 401.

#include "sids_server.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace mardo::test {

struct TelemetryFrame {
    std::string timestamp; // as the server sends it: 2026-12-14T03:00:00.123000Z
    std::string hex;
    std::string observer;
};

// count frames, newest first, 30 s apart, cycling through the beacons of
// the SatNOGS sample (frames of two lengths, of several satellites).
inline std::vector<TelemetryFrame> SampleTelemetry(int count, const std::string& samples)
{
    std::vector<std::string> frames;
    std::ifstream in(samples + "/satnogs-sample.csv", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 20)
            frames.push_back(line.substr(20, line.find('|', 20) - 20));
    }
    std::vector<TelemetryFrame> telemetry;
    const std::time_t newest = 1797217200; // 2026-12-14 03:00:00 UTC
    for (int i = 0; i < count; ++i) {
        const std::time_t when = newest - 30LL * i;
        std::tm fields{};
        gmtime_r(&when, &fields);
        char text[40];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
        // Lower-case hex too: the server's frames are not always upper case.
        std::string hex = frames[static_cast<std::size_t>(i) % frames.size()];
        if (i % 7 == 3)
            for (char& c : hex)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        telemetry.push_back(
            {std::string(text) + (i % 2 ? ".250000Z" : "Z"), hex, "DL" + std::to_string(i % 5) + "ABC-JO62"});
    }
    return telemetry;
}

// The export that the frames make, written the way the test expects it.
inline std::string ExportOf(const std::vector<TelemetryFrame>& frames, std::size_t count = std::string::npos)
{
    std::string text;
    for (std::size_t i = 0; i < frames.size() && i < count; ++i) {
        std::string time = frames[i].timestamp.substr(0, 19);
        time[10] = ' ';
        std::string hex = frames[i].hex;
        for (char& c : hex)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        text += time + "|" + hex + "||" + frames[i].observer + "\r\n";
    }
    return text;
}

class TelemetryPages {
public:
    static constexpr int PageSize = 25;

    TelemetryPages(std::vector<TelemetryFrame> frames, std::string key)
        : frames_(std::move(frames)), key_(std::move(key))
    {
    }

    // The answer of the page a request asks for (page=N, default 1).
    SidsAnswer answer(const SidsRequest& request, const std::string& serverUrl) const
    {
        if (request.method != "GET" || request.target.find("/api/telemetry/?") != 0 ||
            request.target.find("satellite=") == std::string::npos)
            return {SidsAnswer::Kind::Answer, 400, "", {}, R"({"detail":"bad request"})"};
        if (request.authorization != "Token " + key_)
            return {SidsAnswer::Kind::Answer, 401, "", {}, R"({"detail":"Invalid token."})"};
        const auto at = request.target.find("page=");
        const int page = at == std::string::npos ? 1 : std::stoi(request.target.substr(at + 5));
        const std::size_t first = static_cast<std::size_t>(page - 1) * PageSize;
        if (page < 1 || (first >= frames_.size() && page > 1))
            return {SidsAnswer::Kind::Answer, 404, "", {}, R"({"detail":"Invalid page."})"};
        nlohmann::json list = nlohmann::json::array();
        for (std::size_t i = first; i < frames_.size() && i < first + PageSize; ++i)
            list.push_back({{"norad_cat_id", 12345},
                            {"transmitter", "ABCDEFGHIJKLMNOPQRSTUV"},
                            {"app_source", "network"},
                            {"schema", nullptr},
                            {"decoded", ""},
                            {"frame", frames_[i].hex},
                            {"observer", frames_[i].observer},
                            {"timestamp", frames_[i].timestamp}});
        std::string headers;
        if (first + PageSize < frames_.size() || linkPastTheEnd) {
            std::string query = request.target.substr(request.target.find('?'));
            if (at != std::string::npos)
                query = query.substr(0, query.find("&page="));
            const std::string origin = serverUrl.substr(0, serverUrl.find("/api/"));
            headers = "Link: <" + origin + "/api/telemetry/" + query + "&page=" + std::to_string(page + 1) +
                      ">; rel=\"next\"\r\n";
        }
        return {SidsAnswer::Kind::Answer, 200, headers, {}, list.dump()};
    }

    bool linkPastTheEnd = false; // the last page names one more, which answers 404

private:
    std::vector<TelemetryFrame> frames_;
    std::string key_;
};

} // namespace mardo::test

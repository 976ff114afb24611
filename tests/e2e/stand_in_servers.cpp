// The three servers a station's window talks to, on 127.0.0.1, for the
// README's pictures: a KISS TCP server that sends the data frames of a KISS
// log to the first client, a SiDS server that accepts every report, and a
// SatNOGS DB that lists one satellite's frames of a SatNOGS export.
//
//   stand_in_servers KISS_LOG SATNOGS_EXPORT CALL NORAD API_KEY
//
// Prints "KISS_PORT = N", "SIDS_URL = URL" and "SATNOGS_DB_URL = URL", then
// one line per event ("kiss sent N", "sids N" after each report): the
// script waits on those. Runs until it is ended by a signal.

#include "tests/cli/kiss_server.h"
#include "tests/net/sids_server.h"
#include "tests/net/telemetry_pages.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace mardo::test;

namespace {

constexpr char Fend = '\xC0';

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The data frames (type 0) of a KISS log, time stamps left out: a modem
// sends none.
std::string DataFrames(const std::string& log)
{
    std::string frames;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find(Fend, start);
        const std::string body = log.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!body.empty() && body[0] == '\0')
            frames += Fend + body + Fend;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return frames;
}

// The AX.25 source call sign of a frame given in hex.
std::string SourceCall(const std::string& hex)
{
    std::string call;
    for (std::size_t at = 14; at < 26 && at + 1 < hex.size(); at += 2) {
        const char c = static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16) >> 1);
        if (c != ' ')
            call += c;
    }
    return call;
}

// The frames of call in the export, newest first, 30 s apart, each heard
// by one of three stations.
std::vector<TelemetryFrame> FramesOf(const std::string& exportPath, const std::string& call)
{
    std::vector<TelemetryFrame> frames;
    std::ifstream in(exportPath, std::ios::binary);
    const std::int64_t newest = 1797217200; // 2026-12-14 03:00:00 UTC
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() <= 20)
            continue;
        const std::string hex = line.substr(20, line.find('|', 20) - 20);
        if (SourceCall(hex) != call)
            continue;
        const auto i = static_cast<std::int64_t>(frames.size());
        frames.push_back({(newest - 30 * i) * 1000000, hex, "DL" + std::to_string(i % 3) + "ABC-JO62", 9000000 + i});
    }
    return frames;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: stand_in_servers KISS_LOG SATNOGS_EXPORT CALL NORAD API_KEY\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::mutex out;
    const auto say = [&out](const std::string& line) {
        std::lock_guard lock(out);
        std::cout << line << std::endl;
    };

    KissServer kiss;
    const std::string frames = DataFrames(FileBytes(argv[1]));
    SidsServer sids([&say](const SidsRequest& request, int number) {
        SidsAnswer answer;
        if (request.method != "POST")
            answer.status = 405;
        say("sids " + std::to_string(number));
        return answer;
    });
    TelemetryPages pages(FramesOf(argv[2], argv[3]), argv[5]);
    pages.norad = std::stoll(argv[4]);
    std::string dbUrl;
    SidsServer db([&pages, &dbUrl](const SidsRequest& request, int) { return pages.answer(request, dbUrl); });
    dbUrl = db.url();

    say("KISS_PORT = " + std::to_string(kiss.port()));
    say("SIDS_URL = " + sids.url());
    say("SATNOGS_DB_URL = " + dbUrl.substr(0, dbUrl.find("/api/")));

    std::thread sender([&] {
        if (kiss.accept(600'000) && kiss.send(frames))
            say("kiss sent " + std::to_string(std::count(frames.begin(), frames.end(), Fend) / 2));
    });
    sender.detach();
    for (;;)
        ::pause();
}

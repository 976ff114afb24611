#pragma once

// A started-up main window with an injected key state, and beacons to fill it.

#include "app/decoder_log_window.h"
#include "app/main_window.h"
#include "app/window_commands.h"
#include "app/window_setup.h"
#include "core/beacon_decoder.h"
#include "tests/support/beacon_builder.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_parts.h"
#include "view/bottom_line.h"
#include "view/key_state.h"
#include "view/status_line.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QFile>
#include <QListView>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mardo::test {

// Key states as a test sets them; remembers the order of the queries.
class FakeKeyState : public KeyStateSource {
public:
    std::int16_t shift = KeyUp;
    std::int16_t rightButton = KeyUp;
    std::vector<int> queries;

    std::int16_t asyncKeyState(int virtualKey) override
    {
        queries.push_back(virtualKey);
        if (virtualKey == VirtualKeyShift)
            return shift;
        if (virtualKey == VirtualKeyRightButton)
            return rightButton;
        return KeyUp;
    }
};

// Channel values of record n in the beacons below, so a test can tell records
// and channels apart: channel c of record n is c * 1000 + n for the 16- and
// 32-bit raw channels, and (c + n) degrees for the solar temperatures 10 to 15.
inline double ExpectedValue(int channel, int n)
{
    if (channel >= 10 && channel <= 15)
        return channel + n;
    return channel * 1000 + n;
}

// "17.02.2022 HH:MM:SS" with the time counting seconds from 10:00:00.
inline std::string RxTimeOf(int n)
{
    char text[32];
    std::snprintf(text, sizeof text, "17.02.2022 %02d:%02d:%02d", 10 + n / 3600, n / 60 % 60, n % 60);
    return text;
}

// A 112-byte beacon of T1OFK carrying the values above (channel 16 stays a
// plausible on-board time, channel 17 a fraction).
inline BeaconBuilder BeaconOf(int n, std::string_view source = "T1OFK")
{
    BeaconBuilder beacon(BeaconLength112, source);
    for (int c = 0; c <= 9; ++c)
        beacon.put16(25 + 2 * c, static_cast<std::uint16_t>(ExpectedValue(c, n)));
    for (int c = 10; c <= 15; ++c)
        beacon.put32(45 + 4 * (c - 10), static_cast<std::uint32_t>(ExpectedValue(c, n) * 1024));
    beacon.put32(69, 1645094000u + static_cast<std::uint32_t>(n));
    beacon.put32(73, 1u << 29); // half a gibibyte: 0.5
    for (int c = 18; c <= 26; ++c)
        beacon.put32(77 + 4 * (c - 18), static_cast<std::uint32_t>(ExpectedValue(c, n)));
    return beacon;
}

// What the status line at the bottom of the window says.
inline QString StatusText(const MainWindow& window)
{
    return window.bottomLine()->statusLine()->text();
}

// The decode a command started is over and its results are on screen.
inline bool Decoded(MainWindow& window)
{
    return WaitUntil([&] { return !window.commands().files().decoding(); });
}
inline bool Decoded(MainWindow* window)
{
    return Decoded(*window);
}

// File > Decoder Log, as the user opens it.
inline DecoderLogWindow* ShowDecoderLog(MainWindow& window)
{
    window.actions().MnuDecoderLog->trigger();
    return window.findChild<DecoderLogWindow*>("DecoderLog");
}

// The frame sources' log as the Decoder Log window shows it, line by line.
inline QStringList DecoderLogLines(MainWindow& window)
{
    const QAbstractItemModel* rows = ShowDecoderLog(window)->lines()->model();
    QStringList lines;
    for (int row = 0; row < rows->rowCount(); ++row)
        lines << rows->index(row, 0).data().toString();
    return lines;
}

// The window as the program makes it, in a program folder of the test: its
// outbox, documents and default archive there too, the key state the test's.
struct StartedWindow {
    QTemporaryDir programDirectory;
    FakeKeyState* keys = nullptr;
    MainWindow* window = nullptr;

    // conf.ini in the program folder holds confIni, limits.ini beside it
    // limitsIni (no file when it is null); more adds the test's doubles.
    explicit StartedWindow(const QByteArray& confIni = QByteArray(), const QByteArray& limitsIni = QByteArray(),
                           const std::function<void(WindowSetup&)>& more = {})
    {
        for (const auto& [name, content] : {std::pair{"conf.ini", confIni}, std::pair{"limits.ini", limitsIni}}) {
            if (content.isNull())
                continue;
            QFile file(programDirectory.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                qFatal("cannot write %s", name);
        }
        window = new MainWindow(Setup(programDirectory.path(), more, &keys));
    }

    // The setup of a window in folder, as the fixture makes it.
    static WindowSetup Setup(const QString& folder, const std::function<void(WindowSetup&)>& more = {},
                             FakeKeyState** keys = nullptr)
    {
        WindowSetup setup;
        setup.programDirectory = folder;
        setup.outboxFolder = QFile::encodeName(folder + "/outbox").toStdString();
        setup.documentsFolder = folder + "/documents";
        setup.defaultArchive = QFile::encodeName(folder + "/archive.sqlite").toStdString();
        auto fake = std::make_unique<FakeKeyState>();
        if (keys)
            *keys = fake.get();
        setup.keys = std::move(fake);
        if (more)
            more(setup);
        return setup;
    }
    ~StartedWindow() { delete window; }
    StartedWindow(const StartedWindow&) = delete;
    StartedWindow& operator=(const StartedWindow&) = delete;

    // One decode run as a frame source makes it: the count back to 0, each
    // beacon through the decoder, then the view brought up to date.
    void decodeRun(int records)
    {
        window->state().beginFile();
        for (int n = 1; n <= records; ++n)
            decode(BeaconOf(n), RxTimeOf(n));
        window->refreshView();
    }

    // The same with record n received at rxTimes[n - 1].
    void decodeRun(const QStringList& rxTimes)
    {
        window->state().beginFile();
        for (int n = 1; n <= rxTimes.size(); ++n)
            decode(BeaconOf(n), rxTimes[n - 1].toStdString());
        window->refreshView();
    }

    void decode(const BeaconBuilder& beacon, const std::string& rxTime)
    {
        window->state().RxTimeText = rxTime;
        beacon.copyTo(window->state().frame);
        BeaconLayout112(window->state(), *window);
    }
};

} // namespace mardo::test

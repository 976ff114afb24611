// The live archive's writer: frames reach the store on the writer's thread,
// in order and committed, nothing lost when it finishes; a failure is said
// once and the frames after it are dropped without holding the sender.

#include "archive/archive_store.h"
#include "archive/queued_frame_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mardo::test {
namespace {

using archive::ArchiveError;
using archive::FrameStore;
using archive::QueuedFrameWriter;

// What the writer did to its store, and on which thread.
struct StoreLog {
    std::mutex mutex;
    std::vector<std::string> frames;        // "bytes@milliseconds"
    std::vector<std::string> committedUpTo; // the last frame of each commit
    std::vector<std::thread::id> threads;   // of every call, opening included
    int failAtFrame = -1;                   // this frame (from 0) throws
};

class LoggingStore : public FrameStore {
public:
    explicit LoggingStore(StoreLog& log) : log_(log) {}
    void frame(const TappedFrame& frame) override
    {
        const std::lock_guard lock(log_.mutex);
        log_.threads.push_back(std::this_thread::get_id());
        if (static_cast<int>(log_.frames.size()) == log_.failAtFrame)
            throw ArchiveError("disk full");
        log_.frames.push_back(std::string(frame.bytes.begin(), frame.bytes.end()) + "@" +
                              std::to_string(frame.time.milliseconds));
    }
    void commit() override
    {
        const std::lock_guard lock(log_.mutex);
        log_.threads.push_back(std::this_thread::get_id());
        log_.committedUpTo.push_back(log_.frames.empty() ? std::string() : log_.frames.back());
    }

private:
    StoreLog& log_;
};

QueuedFrameWriter::Open opening(StoreLog& log, bool fails = false)
{
    return [&log, fails]() -> std::unique_ptr<FrameStore> {
        {
            const std::lock_guard lock(log.mutex);
            log.threads.push_back(std::this_thread::get_id());
        }
        if (fails)
            throw ArchiveError("cannot open the archive");
        return std::make_unique<LoggingStore>(log);
    };
}

TEST(QueuedFrameWriter, WritesEveryFrameInOrderOnItsOwnThreadAndCommitsThemAll)
{
    StoreLog log;
    std::vector<std::string> failures;
    std::vector<std::string> sent;
    {
        // Room for two: the sender waits for the writer now and then.
        QueuedFrameWriter writer(
            opening(log), [&](const std::string& reason) { failures.push_back(reason); }, 2);
        for (int n = 0; n < 500; ++n) {
            const std::string bytes = "frame " + std::to_string(n);
            writer.push(bytes, 1000 + n);
            sent.push_back(bytes + "@" + std::to_string(1000 + n));
        }
        writer.finish();
    }
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(log.frames, sent);
    ASSERT_FALSE(log.committedUpTo.empty());
    EXPECT_EQ(log.committedUpTo.back(), sent.back());
    for (const std::thread::id thread : log.threads)
        EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(QueuedFrameWriter, AFailureIsSaidOnceAndTheFramesAfterItAreDropped)
{
    struct Case {
        const char* name;
        bool openFails;
        int failAtFrame;
        const char* reason;
        std::size_t framesKept;
    };
    const Case cases[] = {
        {"the archive cannot be opened", true, -1, "cannot open the archive", 0},
        {"a frame cannot be added", false, 3, "disk full", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreLog log;
        log.failAtFrame = c.failAtFrame;
        std::atomic<int> failures{0};
        std::string reason;
        QueuedFrameWriter writer(
            opening(log, c.openFails),
            [&](const std::string& text) {
                reason = text;
                ++failures;
            },
            1);
        // A queue of one that nobody empties any more holds no sender.
        for (int n = 0; n < 100; ++n)
            writer.push("frame", static_cast<std::uint64_t>(n));
        writer.finish();
        EXPECT_EQ(failures.load(), 1);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(log.frames.size(), c.framesKept);
    }
}

} // namespace
} // namespace mardo::test

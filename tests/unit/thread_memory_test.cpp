// The threads that run beside the show's, when they get no memory: the PNG writers and the
// reader of ffmpeg's output name the failure and the program goes on to say it; the music's
// decoder ends the track where it got to and says so; the fluid's worker and the seek's
// rehearsal were given everything before they started and need nothing of their own. None ends
// in std::terminate. The allocator of this test program fails every allocation of any thread
// but the test's own while a test says so.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "capture/frame_writer.h"
#include "effects/fluid_grid.h"
#include "platform/audio/audio.h"
#include "platform/system/process.h"
#include "runtime/snapshot_rehearsal.h"
#include "show/main_scene.h"
#include "support/scratch_folder.h"
#include "support/vorbis_writer.h"

namespace {

std::atomic<bool> otherThreadsStarve{false};
thread_local bool onTestThread = false;

// While alive, every thread but the one that made it gets no memory from new.
class StarvedThreads {
public:
    StarvedThreads() {
        onTestThread = true;
        otherThreadsStarve = true;
    }
    ~StarvedThreads() { otherThreadsStarve = false; }
    StarvedThreads(const StarvedThreads&) = delete;
    StarvedThreads& operator=(const StarvedThreads&) = delete;
};

}  // namespace

// The replacements pair malloc with free, as they should.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (otherThreadsStarve && !onTestThread) throw std::bad_alloc();
    if (void* const memory = std::malloc(size != 0 ? size : 1)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;
using testsupport::scratchFolder;

TEST(ThreadMemory, AFrameWriterWithoutMemoryFailsNamingTheFrameAndLeavesNoFile) {
    const fs::path folder = scratchFolder("frames");
    const std::string path = (folder / "frame_000001.png").string();
    FrameWriter writer;
    writer.start(4, 3, 2);
    std::string error;
    {
        const StarvedThreads starved;
        std::vector<unsigned char>& pixels = writer.acquire();
        std::fill(pixels.begin(), pixels.end(), 200);
        writer.submit(path);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!writer.failed() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        EXPECT_TRUE(writer.failed());
        // A frame after the failure is not written, memory or not.
        writer.acquire();
        writer.submit((folder / "frame_000002.png").string());
    }
    EXPECT_FALSE(writer.finish(error));
    EXPECT_EQ(error, path + ": out of memory");
    EXPECT_EQ(writer.written(), 0);
    EXPECT_TRUE(fs::is_empty(folder)) << "a frame or a temporary file was left";
}

TEST(ThreadMemory, TheReaderOfAChildsOutputNeedsNoMemoryOfItsOwn) {
    os::PipedProcess child;
    std::string error;
    os::ProcessEnd end;
    {
        const StarvedThreads starved;
        // Much more output than is kept: the kept end is moved along many times.
        ASSERT_TRUE(child.start({"/bin/sh", "-c", "seq 1 20000"}, error)) << error;
        end = child.finish();
    }
    EXPECT_TRUE(end.succeeded()) << end.description;
    EXPECT_EQ(os::lastLinesOf(child.keptOutput(), 2), "19999\n20000");
}

TEST(ThreadMemory, TheMusicDecoderWithoutMemoryEndsTheTrackWhereItGotAndSaysSo) {
    const fs::path folder = scratchFolder("music");
    const std::string path = (folder / "long.ogg").string();
    constexpr long long frames = 20LL * audio::outputRate;
    ASSERT_TRUE(testsupport::writeVorbisFile(path, audio::outputRate, 2, frames, [](long long frame, int channel) {
        return float((frame * 7 + channel * 3) % 200) / 1000.0f - 0.1f;
    }));
    testing::internal::CaptureStderr();
    long long decoded = 0;
    bool complete = false;
    {
        const StarvedThreads starved;
        ASSERT_TRUE(audio::loadTrack(path.c_str()));
        // Waits for the decoder's end: a decoder that ended without marking the track complete
        // would leave this waiting for ever.
        const audio::DecodedTrack& track = audio::decodedTrack();
        decoded = track.frameCount;
        complete = true;
    }
    const std::string said = testing::internal::GetCapturedStderr();
    audio::shutDown();
    EXPECT_TRUE(complete);
    // The seconds decoded before the decoder started are kept, the rest is missing.
    EXPECT_GE(decoded, 3LL * audio::outputRate);
    EXPECT_LT(decoded, frames);
    EXPECT_NE(said.find("out of memory decoding " + path + ": the music ends at 3."), std::string::npos) << said;
}

TEST(ThreadMemory, TheFluidWorkerAndTheSeekRehearsalNeedNoMemoryOfTheirOwn) {
    // The fluid frames on the worker, starved, equal those on the caller's thread.
    FluidGrid onWorker, here;
    onWorker.initialise(64);
    here.initialise(64);
    FluidFrameWorker worker;
    worker.start();
    {
        const StarvedThreads starved;
        for (int frame = 0; frame < 5; ++frame) {
            worker.begin(onWorker, 0.1 * frame, 0.03f);
            worker.finish();
            runFluidFrame(here, 0.1 * frame, 0.03f);
        }
    }
    EXPECT_EQ(onWorker.velocityX, here.velocityX);
    EXPECT_EQ(onWorker.image, here.image);

    // The rehearsal of a scene's first seconds makes every snapshot, starved.
    MainScene scene;
    scene.fluid.initialise(64);
    SnapshotRehearsal rehearsal;
    constexpr double seconds = 4.0;
    const int last = int(seconds * rehearsalRate) / snapshotEveryFrames;
    {
        const StarvedThreads starved;
        rehearsal.start(scene, seconds);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (rehearsal.latestIndexAtOrBefore(SnapshotRehearsal::frameOf(last)) < last &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(rehearsal.latestIndexAtOrBefore(SnapshotRehearsal::frameOf(last)), last);
    EXPECT_GT(rehearsal.snapshot(last).rawClock, rehearsal.snapshot(0).rawClock);
}

}  // namespace

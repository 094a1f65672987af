// The threads of a capture that run beside the show's, the PNG writers and the reader of
// ffmpeg's output, when they get no memory: the failure is named and the program goes on to
// say it, instead of ending in std::terminate. The allocator of this test program fails every
// allocation of any thread but the test's own while a test says so.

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
#include "platform/system/process.h"
#include "support/scratch_folder.h"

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

}  // namespace

// The operating-system services behind src/platform/system: a child process driven through
// pipes, and interrupts recorded instead of ending the process.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/system/interrupts.h"
#include "platform/system/process.h"

namespace {

TEST(PipedProcess, HowAChildEndsAndWhatItSaidLast) {
    struct Case {
        const char* name;
        const char* script;
        bool stop;                  // ended by us
        bool succeeded;
        const char* description;
        const char* lastOutput;
    };
    // Standard output and standard error share one text, without the final newline. The background
    // sleep inherits the output and keeps it open after the shell has gone, yet the result is
    // still the shell's own exit status.
    const Case cases[] = {
        {"reads its input and succeeds", "cat >/dev/null; echo done", false, true, "exit status 0", "done"},
        {"fails with a status", "echo one; echo two >&2; exit 3", false, false, "exit status 3", "one\ntwo"},
        {"ends by a signal", "kill -9 $$", false, false, "signal 9 (Killed)", ""},
        {"is stopped", "sleep 30", true, false, "signal 9 (Killed)", ""},
        {"leaves a process holding its output", "sleep 3 & echo left", false, true, "exit status 0", "left"},
        {"said much: only the last lines stay", "seq 1 5000", false, true, "exit status 0", "4995\n4996\n4997\n4998\n4999\n5000"},
    };
    for (const Case& c : cases) {
        os::PipedProcess child;
        std::string error;
        ASSERT_TRUE(child.start({"/bin/sh", "-c", c.script}, error)) << error;
        EXPECT_TRUE(child.running());
        // The cat case ends only at end of file on its input, so finish has to close the child's
        // input before it waits.
        const os::ProcessEnd end = c.stop ? child.stop() : child.finish();
        EXPECT_FALSE(child.running()) << c.name;
        EXPECT_EQ(end.succeeded(), c.succeeded) << c.name;
        EXPECT_EQ(end.description, c.description) << c.name;
        EXPECT_EQ(child.lastOutput(), c.lastOutput) << c.name;
    }
}

TEST(PipedProcess, InputReachesTheChildAndAChildThatStoppedReadingRefusesMore) {
    os::keepFailedWritesAsErrors();   // as a capture does: a dead reader is a failed write
    os::PipedProcess child;
    std::string error;
    // The shell reads exactly five bytes, closes its input and stays alive for half a second, so a
    // write can be refused while the child is still running.
    ASSERT_TRUE(child.start({"/bin/sh", "-c", "head -c 5; echo; exec 0<&-; sleep 0.5"}, error)) << error;
    EXPECT_TRUE(child.write("hello", 5));
    // Its input is closed: sooner or later a write fails instead of ending this process.
    const std::vector<char> block(1 << 16, 'x');
    bool refused = false;
    // A pipe can accept some data before its reader closes, so one write proves nothing. The limit
    // of 64 blocks, 4 MiB, keeps the loop finite.
    for (int i = 0; i < 64 && !refused; ++i) refused = !child.write(block.data(), block.size());
    EXPECT_TRUE(refused);
    // A refused write does not count against the child: its own exit status decides.
    EXPECT_TRUE(child.finish().succeeded());
    EXPECT_EQ(child.lastOutput(), "hello");

    EXPECT_FALSE(child.start({"/nonexistent/program"}, error));
    EXPECT_NE(error.find("/nonexistent/program"), std::string::npos);
}

TEST(PipedProcess, TheChildIsOutsideOurProcessGroup) {
    os::PipedProcess child;
    std::string error;
    // The fifth field of the shell's stat entry in /proc is its process group. A terminal sends
    // its interrupt to the foreground group, so a child in another group does not receive it.
    ASSERT_TRUE(child.start({"/bin/sh", "-c", "cut -d' ' -f5 /proc/$$/stat"}, error)) << error;
    child.finish();
    EXPECT_NE(std::stol(child.lastOutput()), long(getpgrp()));
}

TEST(PipedProcess, FindsProgramsOnPath) {
    EXPECT_EQ(os::findProgramOnPath("sh").empty(), false);
    EXPECT_EQ(os::findProgramOnPath("no-such-program-zenthar"), "");
}

TEST(Interrupts, TheFirstIsRecordedWithItsExitStatus) {
    EXPECT_EQ(os::interruptStatus(), 0);
    os::catchInterrupts();
    raise(SIGTERM);
    // Signal 15 gives 128 + 15 = 143; a recorded SIGINT would give 130. The record outlives this
    // test, so the opening check for 0 needs a process with no earlier interrupt.
    EXPECT_EQ(os::interruptStatus(), 143);
    raise(SIGINT);
    EXPECT_EQ(os::interruptStatus(), 143) << "the first interrupt is the one reported";
}

}  // namespace

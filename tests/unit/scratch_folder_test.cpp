// The test programs' private folder goes when the program ends, however it ends: this program
// runs itself as a child on a temporary directory of its own, the child writes into its private
// folder and then passes, fails, is terminated or aborts.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_folder.h"
#include "support/show_process.h"

namespace fs = std::filesystem;

namespace {

// The child: only when the parent asks for it through the environment.
TEST(ScratchFolderChild, WritesAndEnds) {
    const char* ending = std::getenv("SCRATCH_CHILD_ENDING");
    if (!ending) GTEST_SKIP() << "run by ScratchFolder.GoesWhenTheProgramEnds";
    std::ofstream(testsupport::scratchPath("frame.png")) << "picture";
    std::ofstream(testsupport::scratchFolder("frames") / "frame_000001.png") << "picture";
    { testsupport::TempDir own; std::ofstream(own.path + "/kept") << "x"; }
    const std::string how = ending;
    if (how == "fail") ADD_FAILURE() << "failing on purpose";
    if (how == "terminate") std::raise(SIGTERM);
    if (how == "abort") std::abort();
}

TEST(ScratchFolder, GoesWhenTheProgramEnds) {
    const struct {
        const char* ending;
        int status;   // exit status, or 128 + signal
    } cases[] = {{"pass", 0}, {"fail", 1}, {"terminate", 128 + SIGTERM}, {"abort", 128 + SIGABRT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        const fs::path temporary = testsupport::scratchFolder(std::string("tmpdir-") + c.ending);
        const showprocess::ProgramRun run = showprocess::waitForProgram(
            showprocess::startProgram({fs::read_symlink("/proc/self/exe").string(),
                                       "--gtest_filter=ScratchFolderChild.WritesAndEnds"},
                                      {"TMPDIR=" + temporary.string(), std::string("SCRATCH_CHILD_ENDING=") + c.ending},
                                      testsupport::scratchPath("child.out").string()),
            testsupport::scratchPath("child.out").string(), 60.0);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(fs::is_empty(temporary)) << (fs::directory_iterator(temporary))->path();
    }
}

}  // namespace

// The frame-rate log of the real program: --timing-log turns it on, with the show's own path
// (relative to the program's folder, skipped without a word when that folder is missing) or
// the one given, which is checked before the show and written whole at exit.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> linesOf(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class TimingLogProcess : public testing::Test {
protected:
    testsupport::ProgramFolder program{ZENTHAR_BUILD_DIR};
    // No music, and part 5 ends the show on its first frame.
    const std::vector<std::string> shortShow = {"--no-music", "--start-part=5"};

    int runWith(const std::string& logOption) {
        std::vector<std::string> args = shortShow;
        args.push_back(logOption);
        return program.run(args);
    }
};

TEST_F(TimingLogProcess, GivenPathGetsTheWholeLog) {
    const fs::path log = program.folder / "frames.log";
    ASSERT_EQ(runWith("--timing-log=" + log.string()), 0) << program.errorText();
    const std::vector<std::string> lines = linesOf(log);
    ASSERT_EQ(lines.size(), 1 + 3 * 2400u);
    EXPECT_EQ(lines[0], "2400");
    EXPECT_NE(lines[2], "0") << "the one frame drawn left its rate in the first sample";
    EXPECT_EQ(lines[1 + 3 * 2399], "239.9");
}

TEST_F(TimingLogProcess, DefaultPathIsTheShowsOwnBesideTheProgram) {
    const fs::path log = program.folder / "c:" / "logs" / "Pellucid - post optimization 3.log";
    // Without its folder there is no file and no word about it.
    ASSERT_EQ(runWith("--timing-log"), 0) << program.errorText();
    EXPECT_FALSE(fs::exists(program.folder / "c:"));

    fs::create_directories(log.parent_path());
    ASSERT_EQ(runWith("--timing-log"), 0) << program.errorText();
    EXPECT_EQ(linesOf(log).size(), 1 + 3 * 2400u);
}

TEST_F(TimingLogProcess, AGivenPathThatCannotTakeTheLogIsRefusedBeforeTheShow) {
    struct Case {
        fs::path log;
        const char* reason;
    };
    const Case cases[] = {
        {program.folder / "no-such-folder" / "frames.log", "no folder"},
        {program.folder, "is a folder"},
        {"/dev/full", "not a regular file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runWith("--timing-log=" + c.log.string()), 1) << c.log;
        EXPECT_NE(program.errorText().find(c.reason), std::string::npos) << c.log << "\n" << program.errorText();
        EXPECT_FALSE(fs::exists(program.folder / "no-such-folder"));
    }
}

// A log on a file system that takes no new file: refused before the show, with the system's
// reason. sysfs refuses to create any file, to root too: it stands for any file system that
// takes no new file. Where user namespaces are offered, the log also goes to a tmpfs mounted
// read-only in a mount namespace of the program's own, without root.
TEST_F(TimingLogProcess, ALogOnAFileSystemThatTakesNoFileIsRefusedBeforeTheShow) {
    EXPECT_EQ(runWith("--timing-log=/sys/zenthar-frames.log"), 1);
    EXPECT_NE(program.errorText().find("cannot create /sys/zenthar-frames.log: "), std::string::npos) << program.errorText();
    EXPECT_FALSE(fs::exists("/sys/zenthar-frames.log"));
    const std::vector<std::string> ownMounts = {"unshare", "--user", "--map-root-user", "--mount"};
    std::vector<std::string> probe = ownMounts;
    probe.push_back("true");
    if (showprocess::waitForExit(showprocess::startProgram(probe, {}, "/dev/null"), 30).status != 0) {
        GTEST_SKIP() << "no user namespaces here: the read-only tmpfs case is left out";
    }
    const fs::path readOnly = program.folder / "read-only";
    fs::create_directory(readOnly);
    const fs::path log = readOnly / "frames.log";
    // The shell mounts, then becomes the program: $0 is the folder, $@ the program's command.
    std::vector<std::string> args = ownMounts;
    args.insert(args.end(), {"/bin/sh", "-c", "mount -t tmpfs -o ro tmpfs \"$0\" && exec \"$@\"", readOnly.string(),
                             program.program.string(), "--windowed", "--dialogs=yes"});
    args.insert(args.end(), shortShow.begin(), shortShow.end());
    args.push_back("--timing-log=" + log.string());
    const showprocess::ProgramRun run = showprocess::waitForExit(
        showprocess::startProgram(args, {}, program.output.string(), program.errors.string()), 120);
    EXPECT_EQ(run.status, 1) << program.errorText();
    EXPECT_NE(program.errorText().find("cannot create " + log.string() + ": Read-only file system"), std::string::npos)
        << program.errorText();
    EXPECT_TRUE(fs::is_empty(readOnly)) << "the mount was not the program's own";
}

}  // namespace

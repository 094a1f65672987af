// Runs that go wrong, as a hostile user or script makes them: every failure is named with its
// reason and a status that says so (1 for a failure, 2 for a bad command line), interrupts and
// killed parents leave no file and no process behind, and --join believes a part file only
// when its stream is the one its comment describes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/show_process.h"
#include "support/small_file_system.h"

namespace fs = std::filesystem;
using showprocess::ProgramRun;
using showprocess::runProgram;
using showprocess::zentharPath;
using testsupport::contentsOf;
using testsupport::freshFolder;

namespace {

// A small, quick span: 11 frames of 200 x 150 within one segment of a video.
const std::vector<std::string> shortSpan = {"--fps=10", "--from=100", "--to=101", "--size=200x150"};

std::vector<std::string> withSpan(std::vector<std::string> arguments, const std::vector<std::string>& span = shortSpan) {
    arguments.insert(arguments.begin(), zentharPath());
    arguments.insert(arguments.end(), span.begin(), span.end());
    return arguments;
}

bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::ifstream file("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; file >> child;) children.push_back(child);
    return children;
}

bool processIsGone(pid_t pid) {
    // A zombie of ours still answers kill(0): look at its state instead.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    return text.empty() || text.find(") Z ") != std::string::npos;
}

// Every name in the folder, recursively, relative to it.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

size_t framesIn(const fs::path& folder) {
    size_t frames = 0;
    for (const std::string& name : namesIn(folder)) frames += name.rfind("frame_", 0) == 0;
    return frames;
}

// The program started with its output and errors into a log, for runs a test signals.
struct StartedRun {
    fs::path log;
    pid_t pid = -1;

    StartedRun(const std::vector<std::string>& arguments, const fs::path& logPath,
               const std::vector<std::string>& environment = {})
        : log(logPath) {
        std::vector<std::string> env = environment;
        env.push_back("SDL_AUDIODRIVER=dummy");
        pid = showprocess::startProgram(arguments, env, log.string());
    }
    ProgramRun wait(double seconds = 120) { return showprocess::waitForProgram(pid, log.string(), seconds); }
};

TEST(CaptureRefusals, NamesSpansAndOutputsAreRefusedBeforeAnythingIsDrawn) {
    const fs::path folder = freshFolder("refusals");
    fs::create_symlink("/proc/self/fd/1", folder / "stdout-link.mp4");
    std::ofstream(folder / "target.png") << "earlier";
    fs::create_symlink(folder / "target.png", folder / "link.png");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"a line break in the video's name", withSpan({"--video=" + (folder / "a\nb.mp4").string()}), 2,
         "--video: the file name holds a line break"},
        {"a line break in the frames' folder", withSpan({"--capture=" + (folder / "x\ry").string(), "--jobs=2"}), 2,
         "--capture: the file name holds a line break"},
        {"a span with no frame", withSpan({"--capture=" + (folder / "none").string()}, {"--fps=1", "--from=100.2", "--to=100.5"}),
         2, "holds no frame at 1 fps"},
        {"a part of a span with no frame",
         withSpan({"--video=" + (folder / "none.mp4").string(), "--part=1/1"}, {"--fps=1", "--from=100.2", "--to=100.5"}), 2,
         "holds no frame"},
        {"a link to the terminal's output", withSpan({"--video=" + (folder / "stdout-link.mp4").string(), "--force"}), 1,
         "is a symbolic link"},
        {"a link to a file", {zentharPath(), "--frame=50", "--out=" + (folder / "link.png").string(), "--force"}, 1,
         "is a symbolic link"},
        {"an existing frame without --force", {zentharPath(), "--frame=50", "--out=" + (folder / "target.png").string()}, 1,
         "target.png exists; use --force to overwrite it"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runProgram(c.arguments, 60);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_LT(run.seconds, 20) << c.name << ": refused only after drawing";
    }
    // The links are still links, their target untouched, and nothing else appeared.
    EXPECT_TRUE(fs::is_symlink(folder / "stdout-link.mp4"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
    EXPECT_EQ(contentsOf(folder / "target.png"), "earlier");
    EXPECT_EQ(namesIn(folder).size(), 3u);
    fs::remove_all(folder);
}

// An X display without GLX, as a remote or broken session is: no window, no picture, status 1.
TEST(CaptureRefusals, ADisplayWithoutGlxFailsEveryModeWithStatus1) {
    const fs::path folder = freshFolder("no-glx");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t server = showprocess::startProgram({"Xvfb", "-displayfd", std::to_string(fds[1]), "-extension", "GLX",
                                                    "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                                                   {}, "/dev/null");
    close(fds[1]);
    char number[16] = {};
    for (size_t length = 0; length + 1 < sizeof number && read(fds[0], number + length, 1) == 1 && number[length] != '\n';)
        ++length;
    close(fds[0]);
    ASSERT_NE(number[0], 0) << "Xvfb did not start";
    const std::string display = "DISPLAY=:" + std::string(number, strcspn(number, "\n"));
    const std::vector<std::vector<std::string>> modes = {
        {zentharPath(), "--frame=50", "--out=" + (folder / "frame.png").string()},
        withSpan({"--video=" + (folder / "show.mp4").string()}),
        {zentharPath(), "--windowed", "--dialogs=yes", "--no-music"},
    };
    for (const auto& mode : modes) {
        const ProgramRun run = runProgram(mode, 60, {display});
        EXPECT_EQ(run.status, 1) << mode[1] << "\n" << run.output;
        EXPECT_NE(run.output.find("Window Creation Error"), std::string::npos) << mode[1] << "\n" << run.output;
        EXPECT_NE(run.output.find("SDL window: "), std::string::npos) << "the system's reason\n" << run.output;
    }
    EXPECT_TRUE(namesIn(folder).empty());
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    fs::remove_all(folder);
}

TEST(CaptureRefusals, AShaderThatCannotBeBuiltFailsTheRunWithStatus1) {
    testsupport::ProgramFolder program{ZENTHAR_BUILD_DIR};
    program.ownDataFolder("cgeffects");
    std::string shader;
    for (const auto& entry : fs::directory_iterator(program.folder / "cgeffects")) {
        if (entry.path().extension() == ".frag") shader = entry.path().filename().string();
    }
    ASSERT_FALSE(shader.empty());
    struct Case {
        const char* name;
        const char* bytes;
        bool absent;
        const char* said;
    };
    const Case cases[] = {
        {"broken", "#version 120\nvoid main() { gl_FragColor = nonsense; }\n", false, "compile failed"},
        {"empty", "", false, "compile failed"},
        {"missing", "", true, "cannot read the file"},
    };
    const fs::path frame = program.folder / "frame.png";
    for (const Case& c : cases) {
        if (c.absent) fs::remove(program.folder / "cgeffects" / shader);
        else program.replaceFile("cgeffects/" + shader, c.bytes);
        for (const std::vector<std::string>& mode :
             {std::vector<std::string>{"--frame=50", "--out=" + frame.string()}, std::vector<std::string>{"--no-music"}}) {
            EXPECT_EQ(program.run(mode), 1) << c.name << " " << mode[0] << "\n" << program.errorText();
            EXPECT_NE(program.errorText().find(c.said), std::string::npos) << c.name << "\n" << program.errorText();
            EXPECT_NE(program.errorText().find("the show cannot be drawn"), std::string::npos) << program.errorText();
        }
        EXPECT_FALSE(fs::exists(frame)) << c.name;
    }
}

// A FIFO where a file is read: no reader may wait for a writer that never comes.
TEST(CaptureRefusals, AFifoInPlaceOfAnInputFailsAtOnce) {
    testsupport::ProgramFolder program{ZENTHAR_BUILD_DIR};
    program.ownDataFolder("textures");
    program.ownDataFolder("meshes");
    std::string texture, mesh;
    for (const auto& entry : fs::directory_iterator(program.folder / "textures"))
        // Not the key list: only the real-time show reads it.
        if (entry.path().extension() == ".jpg" && entry.path().filename() != "keys.jpg")
            texture = "textures/" + entry.path().filename().string();
    for (const auto& entry : fs::directory_iterator(program.folder / "meshes"))
        if (entry.path().extension() == ".3ds") mesh = "meshes/" + entry.path().filename().string();
    ASSERT_FALSE(texture.empty() || mesh.empty());
    for (const std::string& input : {texture, mesh, std::string("music/Marrowlight.ogg")}) {
        fs::remove(program.folder / input);
        ASSERT_EQ(mkfifo((program.folder / input).c_str(), 0600), 0);
        const pid_t pid = program.start({"--frame=50", "--out=" + (program.folder / "frame.png").string()});
        const int status = testsupport::waitForProcess(pid, std::chrono::seconds(60));
        EXPECT_EQ(status, 1) << input << "\n" << program.errorText();
        const std::string said = program.errorText();
        EXPECT_NE(said.find("cannot load "), std::string::npos) << said;
        EXPECT_NE(said.find(fs::path(input).filename().string()), std::string::npos) << said;
        fs::remove(program.folder / input);
        fs::create_symlink(fs::path(ZENTHAR_BUILD_DIR) / input, program.folder / input);
    }
}

TEST(CaptureRefusals, ATimingLogOfAKilledShowIsAbsentNotEmpty) {
    testsupport::ProgramFolder program{ZENTHAR_BUILD_DIR};
    const fs::path log = program.folder / "frames.log";
    const pid_t pid = program.start({"--no-music", "--timing-log=" + log.string()});
    std::this_thread::sleep_for(std::chrono::seconds(3));
    kill(pid, SIGKILL);
    testsupport::waitForProcess(pid, std::chrono::seconds(10));
    EXPECT_FALSE(fs::exists(log));
}

// Memory the system will not give ends the run with a message and status 1, not an abort.
// llvmpipe with a thread per core can itself crash when its threads find no memory, which is
// beyond the program: the rasteriser runs with two threads here.
TEST(CaptureRefusals, TooLittleMemoryIsAFailureWithItsReason) {
    const fs::path folder = freshFolder("memory");
    for (const char* limit : {"500000", "2000000"}) {
        const ProgramRun run = runProgram(
            {"bash", "-c", std::string("ulimit -v ") + limit + "; exec \"$0\" \"$@\"", zentharPath(),
             "--capture=" + (folder / "frames").string(), "--fps=10", "--from=100", "--to=100.2", "--size=8192x6144"},
            120, {"LP_NUM_THREADS=2"});
        EXPECT_EQ(run.status, 1) << limit << "\n" << run.output;
        // Ours, or the X library's when the server's allocation fails first (it ends the
        // process itself, and the capture's exit handler still cleans up).
        EXPECT_TRUE(run.output.find("zenthar: ") != std::string::npos ||
                    run.output.find("X Error of failed request") != std::string::npos)
            << run.output;
        EXPECT_FALSE(fs::exists(folder / "frames")) << "the folder this run made stays";
    }
    fs::remove_all(folder);
}

// The part files of a short span, drawn once for the join tests.
struct PartFiles {
    fs::path folder = freshFolder("join-parts");
    fs::path whole = folder / "whole.mp4";
    fs::path first = folder / "part1.mp4";
    fs::path second = folder / "part2.mp4";
    std::string firstComment;
    PartFiles() {
        // 10 to 11.5 s at 10 fps: frames 100-115, cut into the segments 100-99+50 and on.
        const std::vector<std::string> span = {"--fps=10", "--from=9", "--to=11.5", "--size=200x150"};
        EXPECT_EQ(runProgram(withSpan({"--video=" + whole.string()}, span)).status, 0);
        EXPECT_EQ(runProgram(withSpan({"--video=" + first.string(), "--part=1/2"}, span)).status, 0);
        EXPECT_EQ(runProgram(withSpan({"--video=" + second.string(), "--part=2/2"}, span)).status, 0);
        const ProgramRun comment = runProgram(
            {"ffprobe", "-v", "error", "-show_entries", "format_tags=comment", "-of", "default=nw=1:nk=1", first.string()});
        firstComment = comment.output.substr(0, comment.output.find('\n'));
    }
    ~PartFiles() { fs::remove_all(folder); }
};

PartFiles& partFiles() {
    static PartFiles files;
    return files;
}

TEST(VideoJoin, JobsAndJoinedPartsGiveTheBytesOfOneProcess) {
    PartFiles& parts = partFiles();
    ASSERT_NE(parts.firstComment.find("zenthar video part: frames 90+10 at 10 fps, 200x150"), std::string::npos)
        << parts.firstComment;
    const fs::path joined = parts.folder / "joined.mp4", jobs = parts.folder / "jobs.mp4";
    ASSERT_EQ(runProgram({zentharPath(), "--join=" + joined.string(), parts.first.string(), parts.second.string()}).status, 0);
    ASSERT_EQ(runProgram(withSpan({"--video=" + jobs.string(), "--jobs=2"}, {"--fps=10", "--from=9", "--to=11.5",
                                                                              "--size=200x150"}))
                  .status,
              0);
    const std::string whole = contentsOf(parts.whole);
    EXPECT_TRUE(contentsOf(joined) == whole) << "a joined video differs from the one of one process";
    EXPECT_TRUE(contentsOf(jobs) == whole) << "a --jobs video differs from the one of one process";
    fs::remove(joined);
    fs::remove(jobs);
}

// A part file whose comment is rewritten: the stream is not what the comment says.
TEST(VideoJoin, APartWhoseStreamIsNotWhatItsCommentSaysIsRefused) {
    PartFiles& parts = partFiles();
    const fs::path crafted = parts.folder / "crafted.mp4", crafted2 = parts.folder / "crafted.avi";
    const fs::path output = parts.folder / "out.mp4";
    struct Case {
        const char* name;
        std::string comment;
        const char* container;   // how the crafted file is made from the first part
        std::string said;
    };
    const std::string size = "200x150, sound from sample ";
    const Case cases[] = {
        {"more frames than it holds", "zenthar video part: frames 90+500 at 10 fps, " + size + "396900", "copy",
         "its comment says 500 frames, the file holds 10"},
        {"another frame rate", "zenthar video part: frames 90+10 at 1 fps, " + size + "396900", "copy", "1 fps"},
        {"an absurd frame rate", "zenthar video part: frames 90+10 at 2147483647 fps, " + size + "396900", "copy",
         "is not a video part"},
        {"frames far past the show", "zenthar video part: frames 1+100000000000 at 1 fps, " + size + "0", "copy",
         "is not a video part"},
        {"a count that overflows", "zenthar video part: frames 1+9223372036854775806 at 10 fps, " + size + "0", "copy",
         "is not a video part"},
        {"a first frame that overflows", "zenthar video part: frames 9223372036854775807+10 at 10 fps, " + size + "0",
         "copy", "is not a video part"},
        {"MJPEG in AVI", parts.firstComment, "mjpeg", "it is no MP4 file"},
    };
    for (const Case& c : cases) {
        const fs::path file = std::string(c.container) == "mjpeg" ? crafted2 : crafted;
        std::vector<std::string> make = {"ffmpeg", "-v", "error", "-y", "-i", parts.first.string(), "-metadata",
                                         "comment=" + c.comment};
        if (std::string(c.container) == "mjpeg") make.insert(make.end(), {"-c:v", "mjpeg", "-f", "avi"});
        else make.insert(make.end(), {"-c", "copy", "-f", "mp4"});
        make.push_back(file.string());
        ASSERT_EQ(runProgram(make).status, 0) << c.name;
        const ProgramRun run = runProgram({zentharPath(), "--join=" + output.string(), file.string()}, 60);
        EXPECT_EQ(run.status, 2) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(file.string()), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_FALSE(fs::exists(output)) << c.name;
        fs::remove(file);
    }
    EXPECT_EQ(namesIn(parts.folder).size(), 3u) << "stray files beside the parts";
}

// An ffmpeg on PATH that joins at the pace of the video (-re), so that a join lasts long enough
// to be interrupted; it touches `joining` when a join starts.
fs::path slowJoiningFfmpeg(const fs::path& folder) {
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    const std::string real = showprocess::runProgram({"sh", "-c", "command -v ffmpeg"}).output;
    std::ofstream(bin / "ffmpeg") << "#!/bin/bash\nargs=()\nfor a in \"$@\"; do\n"
                                     "  if [[ $a == concat && ${args[-1]} == -f ]]; then touch '"
                                  << (folder / "joining").string()
                                  << "'; unset 'args[-1]'; args+=(-re -f); fi\n"
                                     "  args+=(\"$a\")\ndone\nexec "
                                  << real.substr(0, real.find('\n')) << " \"${args[@]}\"\n";
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    return bin;
}

TEST(CaptureInterrupts, AnInterruptEndsAJoinAndLaterOnesDoNotCutTheCleanUpShort) {
    PartFiles& parts = partFiles();
    const fs::path folder = freshFolder("interrupt-join");
    const std::string path = "PATH=" + slowJoiningFfmpeg(folder).string() + ":" + getenv("PATH");
    const fs::path output = folder / "out.mp4";
    StartedRun join({zentharPath(), "--join=" + output.string(), parts.first.string(), parts.second.string()},
                    folder / "join.log", {path});
    ASSERT_TRUE(waitUntil([&] { return fs::exists(folder / "joining"); }, 30));
    kill(join.pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(join.pid, SIGTERM);
    const ProgramRun run = join.wait(30);
    EXPECT_EQ(run.status, 130) << run.output;
    EXPECT_NE(run.output.find("interrupted; nothing was written to " + output.string()), std::string::npos) << run.output;
    EXPECT_LT(run.seconds, 20) << "the join ran on";
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"bin", "bin/ffmpeg", "joining"})) << "stray files";
    EXPECT_TRUE(childrenOf(join.pid).empty());
    fs::remove_all(folder);
}

// A second interrupt while the first one's clean-up runs: the video and the frames are still
// closed properly, and no temporary file stays.
TEST(CaptureInterrupts, ASecondInterruptDuringTheCleanUpIsIgnored) {
    const fs::path folder = freshFolder("interrupt-twice");
    const std::string path = "PATH=" + slowJoiningFfmpeg(folder).string() + ":" + getenv("PATH");
    struct Case {
        const char* name;
        fs::path output;
    };
    for (const Case& c : {Case{"--video", folder / "show.mp4"}, Case{"--capture", folder / "frames"}}) {
        fs::remove(folder / "joining");
        StartedRun capture(withSpan({std::string(c.name) + "=" + c.output.string()},
                                    {"--fps=10", "--from=100", "--to=130", "--size=200x150"}),
                           folder / "run.log", {path});
        // Some frames in (a segment being encoded, or frames written): the first interrupt, then
        // more while the capture closes.
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const std::string& name : namesIn(folder))
                    if (name.find(".tmp") != std::string::npos || name.rfind("frames/frame_", 0) == 0) return true;
                return false;
            },
            120))
            << c.name;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        kill(capture.pid, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));   // taken by then, whichever thread
        if (std::string(c.name) == "--video") {
            ASSERT_TRUE(waitUntil([&] { return fs::exists(folder / "joining"); }, 30));
        }
        for (int i = 0; i < 5; ++i) {
            kill(capture.pid, SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const ProgramRun run = capture.wait(60);
        EXPECT_EQ(run.status, 130) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find("interrupted after"), std::string::npos) << run.output;
        for (const std::string& name : namesIn(folder)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        if (std::string(c.name) == "--video") EXPECT_TRUE(fs::is_regular_file(c.output)) << run.output;
        else EXPECT_GT(framesIn(c.output), 0u);
    }
    fs::remove_all(folder);
}

// The workers of --jobs end with their parent, even a killed one, and leave nothing behind.
TEST(ParallelWorkers, WorkersOfAKilledParentEndAndRemoveTheirFiles) {
    const fs::path folder = freshFolder("orphans");
    for (const std::string kind : {"--capture", "--video"}) {
        const fs::path output = folder / (kind == "--video" ? "show.mp4" : "frames");
        StartedRun parent(withSpan({kind + "=" + output.string(), "--jobs=3"},
                                   {"--fps=10", "--from=100", "--to=160", "--size=200x150"}),
                          folder.string() + ".log");
        std::vector<pid_t> workers;
        ASSERT_TRUE(waitUntil([&] { return (workers = childrenOf(parent.pid)).size() == 3; }, 30)) << kind;
        const fs::path staging = (kind == "--video" ? folder : output) / (".zenthar-jobs-" + std::to_string(parent.pid));
        ASSERT_TRUE(waitUntil([&] { return fs::exists(staging); }, 30)) << kind;
        std::this_thread::sleep_for(std::chrono::seconds(4));   // frames drawn by now
        kill(parent.pid, SIGKILL);
        parent.wait(10);
        for (const pid_t worker : workers) EXPECT_TRUE(waitUntil([&] { return processIsGone(worker); }, 30)) << worker;
        EXPECT_TRUE(waitUntil([&] { return !fs::exists(staging); }, 10)) << kind << ": left " << namesIn(staging).size();
        const std::vector<std::string> left = namesIn(folder);
        EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"frames"}) << kind << ": " << left.front();
        fs::remove_all(output);
    }
    fs::remove(folder.string() + ".log");
    fs::remove_all(folder);
}

// A worker that does not stop (stopped by SIGSTOP) is killed after a grace period, whether the
// capture ends by an interrupt or because another worker failed.
TEST(ParallelWorkers, AStoppedWorkerCannotHoldUpACaptureThatEnds) {
    struct Case {
        const char* name;
        bool interruptParent;   // else the other worker is killed
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"an interrupt", true, 130, "interrupted"},
        {"another worker fails", false, 1, " of 2 failed (it was killed by signal 9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = freshFolder("stopped-worker");
        StartedRun parent(withSpan({"--capture=" + (folder / "frames").string(), "--jobs=2"},
                                   {"--fps=10", "--from=100", "--to=160", "--size=200x150"}),
                          folder.string() + ".log");
        std::vector<pid_t> workers;
        ASSERT_TRUE(waitUntil([&] { return (workers = childrenOf(parent.pid)).size() == 2; }, 30));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        kill(workers[0], SIGSTOP);
        kill(c.interruptParent ? parent.pid : workers[1], c.interruptParent ? SIGINT : SIGKILL);
        const ProgramRun run = parent.wait(30);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        EXPECT_LT(run.seconds, 40) << "the parent waited for the stopped worker";
        for (const pid_t worker : workers) EXPECT_TRUE(processIsGone(worker)) << worker;
        EXPECT_EQ(framesIn(folder / "frames"), 0u);
        EXPECT_FALSE(fs::exists(folder / "frames" / (".zenthar-jobs-" + std::to_string(parent.pid))));
        fs::remove(folder.string() + ".log");
        fs::remove_all(folder);
    }
}

TEST(ParallelWorkers, StagingStaysOnTheOutputsFileSystemUnderShortNames) {
    const fs::path folder = freshFolder("staging");
    // --force over an earlier capture of more frames: none of them stays.
    fs::create_directories(folder / "frames");
    for (int k = 1; k <= 1014; k += 50) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", k);
        std::ofstream(folder / "frames" / name) << "stale";
    }
    std::ofstream(folder / "frames" / "notes.txt") << "kept";
    const ProgramRun forced = runProgram(withSpan({"--capture=" + (folder / "frames").string(), "--jobs=2", "--force"}));
    EXPECT_EQ(forced.status, 0) << forced.output;
    const std::vector<std::string> names = namesIn(folder / "frames");
    EXPECT_EQ(names.size(), 12u);
    EXPECT_EQ(names.front(), "frame_001000.png");
    EXPECT_EQ(names.back(), "notes.txt");
    for (const std::string& name : names) EXPECT_NE(contentsOf(folder / "frames" / name), "stale") << name;

    // A folder with a name as long as a name may be.
    const fs::path longName = folder / std::string(250, 'f');
    const ProgramRun named = runProgram(withSpan({"--capture=" + longName.string(), "--jobs=2"}));
    EXPECT_EQ(named.status, 0) << named.output;
    EXPECT_EQ(framesIn(longName), 11u);

    // A folder that is a file system of its own: a tmpfs mounted in a mount namespace of the
    // program's own where user namespaces are offered (no root needed; the names it holds are
    // listed beside it, since the mount ends with the program), else mounted here by root.
    const fs::path mountPoint = folder / "mounted";
    fs::create_directories(mountPoint);
    const ProgramRun probe = runProgram({"unshare", "--user", "--map-root-user", "--mount", "true"}, 30);
    if (probe.status == 0) {
        std::vector<std::string> inOwnMount = {
            "unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
            "mount -t tmpfs -o size=20m tmpfs \"$0\" || exit 125; \"$@\"; status=$?; ls -A \"$0\" >\"$0.names\"; "
            "exit $status",
            mountPoint.string()};
        const std::vector<std::string> capture = withSpan({"--capture=" + mountPoint.string(), "--jobs=2"});
        inOwnMount.insert(inOwnMount.end(), capture.begin(), capture.end());
        const ProgramRun mounted = runProgram(inOwnMount);
        EXPECT_EQ(mounted.status, 0) << mounted.output;
        std::ifstream listed(mountPoint.string() + ".names");
        std::vector<std::string> names;
        for (std::string name; std::getline(listed, name);) names.push_back(name);
        EXPECT_EQ(names.size(), 11u);
        EXPECT_TRUE(std::all_of(names.begin(), names.end(), [](const std::string& name) { return name.rfind("frame_", 0) == 0; }));
    } else {
        testsupport::SmallFileSystem mount(mountPoint, "20m");
        if (mount.mounted) {
            const ProgramRun mounted = runProgram(withSpan({"--capture=" + mount.folder.string(), "--jobs=2"}));
            EXPECT_EQ(mounted.status, 0) << mounted.output;
            EXPECT_EQ(namesIn(mount.folder).size(), 11u);
        }
    }
    fs::remove_all(folder);
}

}  // namespace

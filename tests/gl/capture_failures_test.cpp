// Captures that do not go as planned, with real processes, signals and full file systems:
// interrupted runs say so and leave whole outputs, failed writes name the file and the
// reason, a dead ffmpeg is quoted, a lost display leaves no temporary file, and options are
// refused before anything is drawn. No file under a requested name is ever partial.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/png_image.h"
#include "support/program_run.h"
#include "support/show_process.h"
#include "support/small_file_system.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using showprocess::ProgramRun;
using showprocess::runProgram;
using showprocess::zentharPath;
using testsupport::contentsOf;
using testsupport::freshFolder;
using testsupport::SmallFileSystem;

namespace {

// Files in the folder: the frames, and anything else (temporary files are hidden ones).
struct Listing {
    std::vector<fs::path> frames;
    std::vector<std::string> others;
};

// Sorts the folder's entries by name alone, so a directory called frame_x.png would count as a
// frame too. A folder that does not exist yet gives an empty listing instead of an exception,
// because the iterator is built with an error code. The tests rely on that when they poll for the
// first frames while the program is still starting.
Listing listing(const fs::path& folder) {
    Listing list;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 matches only at the start of the name, so this is a prefix test. A
        // hidden name such as .frame_000001.png fails it and goes to the others. The size check
        // keeps substr from being given a start that has wrapped below zero.
        if (name.rfind("frame_", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".png") {
            list.frames.push_back(entry.path());
        } else {
            list.others.push_back(name);
        }
    }
    return list;
}

// Every frame decodes in full and nothing else is there.
void expectWholeFrames(const fs::path& folder, const std::string& context) {
    // An empty or missing folder passes, so callers that need frames must check the count
    // themselves. The message may call front() because gtest evaluates the streamed part only when
    // the expectation fails, which is when there is an element.
    const Listing list = listing(folder);
    EXPECT_TRUE(list.others.empty()) << context << ": left " << list.others.front();
    for (const fs::path& frame : list.frames) {
        // Reading the whole picture is the real check; the width of 800 is what a decoded frame
        // must report.
        EXPECT_EQ(testsupport::readRgbPng(frame.string()).width, 800) << context << ": " << frame << " is not whole";
    }
}

// ffprobe's count of video frames, or -1 when the file is not a readable video.
int videoFrames(const fs::path& video, double* audioSeconds = nullptr) {
    // The compact writer prints one line per stream with fields joined by a bar, for example
    // codec_type=video|duration=2.500000|nb_read_frames=25. The two patterns below depend on that
    // field order.
    const ProgramRun probe = runProgram({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                         "stream=codec_type,nb_read_frames,duration", "-of", "compact", video.string()});
    if (probe.status != 0) return -1;
    std::smatch match;
    // The audio length is set to -1 before the search, so a video without a sound stream fails the
    // caller's comparison instead of leaving the old value in place.
    if (audioSeconds != nullptr) {
        *audioSeconds = -1;
        if (std::regex_search(probe.output, match, std::regex("codec_type=audio\\|duration=([0-9.]+)")))
            *audioSeconds = std::atof(match[1].str().c_str());
    }
    if (!std::regex_search(probe.output, match, std::regex("codec_type=video\\|duration=[0-9.]+\\|nb_read_frames=([0-9]+)")))
        return -1;
    return std::atoi(match[1].str().c_str());
}

// The N of "interrupted after N frames (show time T s)", or -1.
long long interruptedFrames(const std::string& output) {
    std::smatch match;
    // The show time must be there in the right form as well, so a changed wording gives -1 just as
    // a missing sentence does.
    if (!std::regex_search(output, match, std::regex("interrupted after ([0-9]+) frames \\(show time [0-9.]+ s\\)")))
        return -1;
    return std::atoll(match[1].str().c_str());
}

// Polls every 100 ms and asks ready() before looking at the clock, so a condition that already
// holds succeeds at once. The limit is checked only between calls: a ready() that sleeps for 8 s
// is waited out in full.
bool waitFor(const std::function<bool()>& ready, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Tells that a video is under way: its temporary file is hidden and lies directly in this folder.
// A size above zero is asked for so that a file merely created, with nothing encoded yet, does not
// count. Subfolders are not searched.
bool hasHiddenFile(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind(".", 0) == 0 && fs::file_size(entry.path(), error) > 0) return true;
    return false;
}

// The program in a session of its own, so that a signal can go to its whole process group as
// Ctrl-C at a terminal does.
pid_t startInSession(const std::vector<std::string>& arguments, const std::string& outputPath,
                     const std::vector<std::string>& environment = {}) {
    // setsid makes the program the leader of a new session and process group, which keeps a signal
    // sent to the group away from the test itself. Callers use the returned pid as the program's
    // own and its negative as the group.
    std::vector<std::string> command = {"setsid", zentharPath()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> withAudio = environment;
    // SDL's dummy driver plays into nothing, so the run needs no sound device.
    withAudio.push_back("SDL_AUDIODRIVER=dummy");
    return showprocess::startProgram(command, withAudio, outputPath);
}

// Each case starts a capture, waits until it is under way, sends the signal and then checks the
// exit status, the reported frame count and the files against one another. The cases share one
// folder and run in order, so what one leaves is there for the next.
TEST(Interrupted, EveryCaptureFinishesItsFrameClosesItsOutputAndSaysSo) {
    const fs::path folder = freshFolder("interrupted");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int signal;
        bool toGroup;                       // Ctrl-C at a terminal: the whole process group
        std::function<bool()> started;      // frames are being written
    };
    const fs::path frames = folder / "frames", video = folder / "v.mp4", sheet = folder / "sheet.png";
    // No capture has a --to, so the signal arrives while frames are still due. The second video
    // needs --force because the first leaves a finished v.mp4 behind. The contact sheet and the
    // benchmark are given a fixed 8 s instead of a file to poll for.
    const std::vector<Case> cases = {
        {"--capture, SIGINT", {"--capture=" + frames.string(), "--fps=10", "--from=40"}, SIGINT, false,
         [&] { return listing(frames).frames.size() >= 3; }},
        {"--video, SIGTERM", {"--video=" + video.string(), "--fps=10", "--from=40"}, SIGTERM, false,
         [&] { return hasHiddenFile(folder); }},
        {"--video, Ctrl-C", {"--video=" + video.string(), "--fps=10", "--from=40", "--force"}, SIGINT, true,
         [&] { return hasHiddenFile(folder); }},
        {"--contact-sheet, SIGINT", {"--contact-sheet=" + sheet.string(), "--every=0.5", "--fps=10", "--from=40"},
         SIGINT, true, [] { std::this_thread::sleep_for(8s); return true; }},
        {"--benchmark, SIGTERM", {"--benchmark=40:200", "--no-music"}, SIGTERM, false,
         [] { std::this_thread::sleep_for(8s); return true; }},
    };
    for (const Case& c : cases) {
        const std::string outputPath = showprocess::outputFileFor("interrupted");
        const pid_t pid = startInSession(c.arguments, outputPath);
        // This must stop the test on failure: kill with -1 would signal every process it may
        // reach, and with 0 the test's own group.
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(waitFor(c.started, 120s)) << c.name;
        // A negative pid addresses the whole group, so in those cases ffmpeg receives the SIGINT
        // together with the program. With a positive pid only the program is told.
        kill(c.toGroup ? -pid : pid, c.signal);
        const ProgramRun run = showprocess::waitForProgram(pid, outputPath, 120.0);
        SCOPED_TRACE(std::string(c.name) + ":\n" + run.output);
        // The shell's convention for a death by signal: 130 for SIGINT (2) and 143 for SIGTERM
        // (15).
        EXPECT_EQ(run.status, 128 + c.signal);
        const long long written = interruptedFrames(run.output);
        // Zero is accepted here, since the signal may come before the first frame; -1 means that
        // the sentence is missing from the output.
        ASSERT_GE(written, 0);
        // An interruption must not be reported as an ffmpeg failure, even when ffmpeg was hit by
        // the same Ctrl-C.
        EXPECT_EQ(run.output.find("ffmpeg"), std::string::npos);

        if (c.arguments[0].rfind("--capture", 0) == 0) {
            // At least three, because the signal was held back until three frames were in the
            // folder.
            EXPECT_GE(written, 3);
            EXPECT_EQ((long long)listing(frames).frames.size(), written);
            EXPECT_NE(run.output.find(std::to_string(written) + " frames written to"), std::string::npos);
            expectWholeFrames(frames, c.name);
        } else if (c.arguments[0].rfind("--video", 0) == 0) {
            // A valid, shorter video with the sound of exactly its frames.
            double audio = 0;
            // At 10 frames a second, 25 frames must carry 2.5 s of sound. The tolerance of 0.05 s
            // is half a frame, so sound that is one frame too long or too short fails.
            EXPECT_GT(written, 0);
            EXPECT_EQ(videoFrames(video, &audio), written);
            EXPECT_NEAR(audio, written / 10.0, 0.05);
        } else if (c.arguments[0].rfind("--contact-sheet", 0) == 0) {
            // With no frame drawn there is nothing to put on a sheet, so the file must then be
            // absent rather than empty.
            if (written > 0) EXPECT_GT(testsupport::readRgbPng(sheet.string()).width, 0);
            else EXPECT_FALSE(fs::exists(sheet));
        } else {
            EXPECT_NE(run.output.find("renderer: "), std::string::npos);
        }
        // rfind gives 0 only for a name that begins with a dot, so this fails for any hidden file
        // left directly in the folder. It runs after each case, which also keeps a leftover from
        // satisfying the next case's hasHiddenFile().
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string().rfind(".", 0), 0u) << "left " << entry.path();
    }
    fs::remove_all(folder);
}

TEST(FullDisk, FramesWrittenAreWholeAndCountedAndTheFailureNamesFileAndReason) {
    const fs::path folder = freshFolder("full-frames");
    struct Case {
        const char* name;
        const char* limit;         // ulimit -f in blocks, or null for a 3 MB file system
        const char* reason;
    };
    // The two cases fail differently: ulimit -f bounds the size of each single file, while the 3
    // MB file system is filled by the frames together, so some of them may succeed first.
    for (const Case& c : {Case{"ulimit -f", "200", "File too large"}, Case{"full tmpfs", nullptr, "No space left on device"}}) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that the file system is unmounted at the end of its round,
        // before remove_all() below.
        std::unique_ptr<SmallFileSystem> small;
        fs::path frames = folder / "limited";
        if (c.limit == nullptr) {
            small = std::make_unique<SmallFileSystem>(folder / "small", "3m");
            if (!small->mounted) {
                std::printf("no tmpfs can be mounted here: the full file system case is left out\n");
                // Goes on instead of calling GTEST_SKIP, which would leave the test at once,
                // without removing the folder, and mark it as skipped although the ulimit case has
                // run.
                continue;
            }
            frames = small->folder / "frames";
        }
        const std::string limit = c.limit != nullptr ? std::string("ulimit -f ") + c.limit + "; " : "";
        // After the script, sh takes the program's path as $0 and the folder as $1, so neither
        // needs quoting inside the script. exec replaces the shell: the limit stays in force and
        // the status is the program's own.
        const ProgramRun run = runProgram({"sh", "-c", limit + "exec \"$0\" --capture=\"$1\" --fps=10 --from=40 --to=43",
                                           zentharPath(), frames.string()});
        SCOPED_TRACE(run.output);
        EXPECT_EQ(run.status, 1);
        const Listing list = listing(frames);
        // The reasons are the system's texts for EFBIG and ENOSPC. The first can be reported only
        // if the program outlives SIGXFSZ, whose default action ends the process.
        EXPECT_NE(run.output.find(std::string(": ") + c.reason), std::string::npos);
        EXPECT_NE(run.output.find(frames.string() + "/frame_"), std::string::npos);   // the file is named
        // The count in the message must equal the files on disk. A failure on the very first frame
        // is fine if the output then says 0 frames.
        EXPECT_NE(run.output.find(" " + std::to_string(list.frames.size()) + " frames written to"), std::string::npos);
        // The span from 40 to 43 s at 10 frames a second has 3 * 10 + 1 = 31 frames, both ends
        // included, so fewer than 31 shows that the run really was cut short.
        EXPECT_LT(list.frames.size(), 31u);
        expectWholeFrames(frames, c.name);
    }
    fs::remove_all(folder);
}

// ffmpeg started by the program: the child of one of its threads.
pid_t ffmpegOf(pid_t program) {
    // The kernel lists children per thread, under the thread that started them, so looking at the
    // main thread alone could miss ffmpeg. The first child found is taken, which holds as long as
    // the program has no other.
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(program) + "/task")) {
        std::ifstream children(task.path() / "children");
        pid_t child = 0;
        if (children >> child) return child;
    }
    // Callers must check for this before kill(), where -1 stands for every process.
    return -1;
}

TEST(VideoFailures, TheRequestedFileIsNeverPartialAndTheOldOneStaysUntilANewOneIsDone) {
    const fs::path folder = freshFolder("video-failures");
    const fs::path video = folder / "show.mp4";
    // The previous good video, kept through every failure below although --force is given.
    ASSERT_EQ(runProgram({zentharPath(), "--video=" + video.string(), "--fps=10", "--from=40", "--to=40.5"}).status, 0);
    // The exact bytes are kept, since a replaced file could have the same name and even the same
    // size.
    const std::string previous = contentsOf(video);
    ASSERT_FALSE(previous.empty());
    // Has no --to, so the encoding is still going on when ffmpeg is killed.
    const std::vector<std::string> longVideo = {"--video=" + video.string(), "--fps=10", "--from=40", "--force"};

    // ffmpeg killed while it encodes.
    {
        const std::string outputPath = showprocess::outputFileFor("ffmpeg-killed");
        const pid_t pid = startInSession(longVideo, outputPath);
        // Waiting for encoded bytes makes sure that ffmpeg is running and has begun its output
        // before it is looked up.
        ASSERT_TRUE(waitFor([&] { return hasHiddenFile(folder); }, 120s));
        const pid_t ffmpeg = ffmpegOf(pid);
        ASSERT_GT(ffmpeg, 0);
        kill(ffmpeg, SIGKILL);
        const ProgramRun run = showprocess::waitForProgram(pid, outputPath, 120.0);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("ffmpeg stopped taking frames (signal 9 (Killed))"), std::string::npos) << run.output;
    }
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both videos as text on a
    // mismatch.
    EXPECT_TRUE(contentsOf(video) == previous);

    // The file-size limit reached: ffmpeg ends by its signal, said with its last words.
    {
        // The limit is inherited through exec and then by ffmpeg, the process that writes the
        // file. "$@" starts at $1, so the program's path, given as $0, is not passed twice.
        const ProgramRun run = runProgram({"sh", "-c", "ulimit -f 300; exec \"$0\" \"$@\"", zentharPath(), longVideo[0],
                                           "--fps=10", "--from=40", "--to=60", "--force"});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("ffmpeg"), std::string::npos) << run.output;
        // On Linux 25 is SIGXFSZ, sent to a process that writes past its file-size limit.
        EXPECT_NE(run.output.find("signal 25"), std::string::npos) << run.output;
    }
    EXPECT_TRUE(contentsOf(video) == previous);

    // A full file system: ffmpeg's own reason is quoted.
    if (const SmallFileSystem small(folder / "small", "1m"); small.mounted) {
        // There is no earlier video at this path, so the failed run must leave the file system
        // completely empty, not just free of hidden files.
        const fs::path cramped = small.folder / "show.mp4";
        const ProgramRun run = runProgram({zentharPath(), "--video=" + cramped.string(), "--fps=10", "--from=40", "--to=50"});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(cramped));
        EXPECT_TRUE(fs::is_empty(small.folder)) << "temporary files left";
    } else {
        std::printf("no tmpfs can be mounted here: the full file system case is left out\n");
    }

    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind(".", 0), 0u) << "left " << entry.path();
    fs::remove_all(folder);
}

TEST(VideoFailures, NothingGoesToTheTemporaryFolder) {
    const fs::path folder = freshFolder("video-tmpdir");
    const fs::path privateTmp = folder / "tmp";
    // A folder of the test's own is given as TMPDIR, so whatever appears in it can only come from
    // this run.
    fs::create_directory(privateTmp);
    const ProgramRun run = runProgram({zentharPath(), "--video=" + (folder / "v.mp4").string(), "--fps=10", "--from=40",
                                       "--to=40.5"},
                                      120.0, {"TMPDIR=" + privateTmp.string()});
    EXPECT_EQ(run.status, 0) << run.output;
    // 40.0 to 40.5 s at 10 frames a second, both ends included, makes 6. This shows that the video
    // was really made and that the empty folder below means something.
    EXPECT_EQ(videoFrames(folder / "v.mp4"), 6);
    EXPECT_TRUE(fs::is_empty(privateTmp));
    fs::remove_all(folder);
}

TEST(LostDisplay, NoTemporaryFileStaysAndTheFramesWrittenAreWhole) {
    const fs::path folder = freshFolder("lost-display");
    const fs::path frames = folder / "frames", video = folder / "v.mp4";
    struct Case {
        std::vector<std::string> arguments;
        std::function<bool()> started;
    };
    const Case cases[] = {
        {{"--capture=" + frames.string(), "--fps=10", "--from=40"}, [&] { return listing(frames).frames.size() >= 3; }},
        {{"--video=" + video.string(), "--fps=10", "--from=40"}, [&] { return hasHiddenFile(folder); }},
    };
    for (const Case& c : cases) {
        // Each case needs a display of its own, because the case ends by stopping it.
        testsupport::PrivateDisplay display;
        ASSERT_TRUE(display.ready());
        const std::string outputPath = showprocess::outputFileFor("lost-display");
        std::vector<std::string> arguments = {zentharPath()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const pid_t pid = showprocess::startProgram(arguments, {"SDL_AUDIODRIVER=dummy"}, outputPath);
        // The display must go while frames are being written; stopped earlier, it would test a
        // failed start instead.
        ASSERT_TRUE(waitFor(c.started, 120s)) << c.arguments[0];
        display.stop();
        const ProgramRun run = showprocess::waitForProgram(pid, outputPath, 60.0);
        SCOPED_TRACE(c.arguments[0] + ":\n" + run.output);
        EXPECT_TRUE(run.exited);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find("the capture was cut off after "), std::string::npos);
        // Holds for both cases: the frame capture has no video to write, and the cut-off video
        // must not appear under its requested name.
        EXPECT_FALSE(fs::exists(video));
        if (fs::exists(frames)) expectWholeFrames(frames, c.arguments[0]);
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string().rfind(".", 0), 0u) << "left " << entry.path();
        // Clears the first case's frames so that the check above does not look at them again in
        // the video case.
        fs::remove_all(frames);
    }
    fs::remove_all(folder);
}

TEST(Options, OutputsAndSpansAreCheckedBeforeAnythingIsDrawn) {
    const fs::path folder = freshFolder("options");
    // 300 letters and .png make 304 characters, more than the 255 bytes that Linux file systems
    // usually allow for one name.
    const std::string longName = (folder / (std::string(300, 'n') + ".png")).string();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        const char* said;
    };
    // Status 1 goes with an output path that cannot be used, 2 with option values that are
    // refused. The step of 1e-300 asks for some 1e302 tiles, a number that a double can hold but
    // no integer type can, so the limit has to hold for such counts as well.
    const Case cases[] = {
        {"a name the folder cannot hold", {"--frame=5", "--out=" + longName}, 1, "File name too long"},
        {"a long video name", {"--video=" + longName + ".mp4"}, 1, "File name too long"},
        {"--out=/dev/full", {"--frame=5", "--out=/dev/full"}, 1, "/dev/full is not a regular file"},
        {"--out=/dev/full --force", {"--frame=5", "--out=/dev/full", "--force"}, 1, "/dev/full is not a regular file"},
        {"a huge contact sheet", {"--contact-sheet=" + (folder / "s.png").string(), "--every=0.01"}, 2, "at most 4000 tiles"},
        {"a contact sheet beyond counting", {"--contact-sheet=" + (folder / "s.png").string(), "--every=1e-300"}, 2,
         "at most 4000 tiles"},
        {"--start-part with a capture", {"--capture=" + (folder / "f").string(), "--start-part=1"}, 2, "--start-part"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {zentharPath(), "--no-music"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = runProgram(arguments, 60.0);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.name << ": " << run.output;
        EXPECT_LT(run.seconds, 5.0) << c.name << ": nothing is drawn before a refusal";
        EXPECT_EQ(run.output.find("the show ended before"), std::string::npos) << c.name;
    }
    // A refused run must not leave even an empty output file or folder. This has to be checked
    // before the capture below, which writes into the same folder.
    EXPECT_TRUE(fs::is_empty(folder));

    // --to negative is the end of the show, as --help says.
    const fs::path frames = folder / "end";
    const ProgramRun toEnd = runProgram({zentharPath(), "--no-music", "--capture=" + frames.string(), "--fps=10",
                                         "--from=202.7", "--to=-5"});
    EXPECT_EQ(toEnd.status, 0) << toEnd.output;
    EXPECT_EQ(listing(frames).frames.size(), 2u);   // 202.7 and 202.8 s
    fs::remove_all(folder);
}

TEST(Options, ForceIntoAnOlderCaptureFolderReplacesItsFramesOnly) {
    const fs::path folder = freshFolder("force-frames");
    // Each stream is a temporary that is closed at the end of its statement, so the old files are
    // complete before the program starts.
    for (const char* name : {"frame_000001.png", "frame_009999.png", "notes.txt"}) std::ofstream(folder / name) << "old";
    // A directory whose name looks like a frame's: --force must leave it alone.
    fs::create_directory(folder / "frame_kept.png");
    const ProgramRun run = runProgram({zentharPath(), "--no-music", "--capture=" + folder.string(), "--fps=10",
                                       "--from=202.7", "--force"});
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> names;
    // The names are read directly because listing() would count the directory among the frames.
    // The order of a directory is unspecified, hence the sort before comparing.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The number in a name is the show time times the rate: 202.7 s at 10 frames a second gives
    // 002027. The old frame 9999 is gone although no new frame took its place.
    EXPECT_EQ(names, (std::vector<std::string>{"frame_002027.png", "frame_002028.png", "frame_kept.png", "notes.txt"}));
    fs::remove_all(folder);
}

TEST(Options, TheBenchmarkCountsTheProcessorsItMayRunOn) {
    cpu_set_t original, two;
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    if (CPU_COUNT(&original) < 2) GTEST_SKIP() << "a single processor";
    CPU_ZERO(&two);
    // Takes the first two processors that this process may use, whatever their numbers: from 2, 5
    // and 7 it picks 2 and 5. Fixed numbers such as 0 and 1 might not be allowed here.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &original)) CPU_SET(cpu, &two), ++taken;
    // The program inherits this process's affinity.
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    const ProgramRun run = runProgram({zentharPath(), "--no-music", "--mode320", "--benchmark=0:0.1"});
    // Restored before the results are looked at, so that later tests in this process get all their
    // processors back.
    sched_setaffinity(0, sizeof original, &original);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(", 2 threads\n"), std::string::npos) << run.output;
}

}  // namespace

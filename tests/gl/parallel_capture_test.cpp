// Captures drawn by several processes: --jobs in one machine's worth of processes and --part
// run by GNU parallel give the frames of a capture in one process byte for byte, and a video
// drawn in parts (--jobs, or --part and --join) has the frames, duration and sound of one
// drawn in one go; a worker that dies or finds its disk full fails the whole capture with its
// reason and leaves nothing under the output's name, nor beside it.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "support/program_run.h"
#include "support/show_process.h"
#include "support/sound_match.h"
#include "support/small_file_system.h"

namespace fs = std::filesystem;
using showprocess::ProgramRun;
using showprocess::runProgram;
using showprocess::zentharPath;
using testsupport::contentsOf;
using testsupport::correlation;
using testsupport::freshFolder;
using testsupport::leftChannel;
using testsupport::SmallFileSystem;

namespace {

// 1.5 s at 10 frames per second: 16 frames, enough for unequal parts.
const std::vector<std::string> span = {"--fps=10", "--from=100", "--to=101.5"};

std::vector<std::string> captureInto(const fs::path& folder, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {zentharPath(), "--capture=" + folder.string()};
    arguments.insert(arguments.end(), span.begin(), span.end());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// File name to contents, of the PNG frames in the folders.
std::map<std::string, std::string> framesIn(const std::vector<fs::path>& folders) {
    std::map<std::string, std::string> frames;
    for (const fs::path& folder : folders) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".png") frames[entry.path().filename().string()] = contentsOf(entry.path());
        }
    }
    return frames;
}

const std::map<std::string, std::string>& framesOfOneProcess() {
    static const std::map<std::string, std::string> frames = [] {
        const fs::path folder = freshFolder("jobs-one");
        const ProgramRun run = runProgram(captureInto(folder));
        EXPECT_EQ(run.status, 0) << run.output;
        auto found = framesIn({folder});
        fs::remove_all(folder);
        return found;
    }();
    return frames;
}

TEST(ParallelCapture, FourWorkersWriteTheFramesOfOneProcess) {
    const fs::path folder = freshFolder("jobs-four");
    const ProgramRun run = runProgram(captureInto(folder / "frames", {"--jobs=4"}));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("16 frames"), std::string::npos) << run.output;
    const auto frames = framesIn({folder / "frames"});
    ASSERT_EQ(frames.size(), 16u);
    EXPECT_TRUE(frames == framesOfOneProcess());
    // The workers' own folders are gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

TEST(ParallelCapture, PartsDrawnByGnuParallelJoinToTheWholeCapture) {
    const fs::path folder = freshFolder("jobs-parts");
    std::string command = zentharPath() + " --capture=" + (folder / "part{}").string() + " --part={}/3";
    for (const std::string& argument : span) command += " " + argument;
    // --sshlogin : is this machine; a list of machines spreads the parts over them.
    const ProgramRun run = runProgram({"parallel", "--will-cite", "--halt", "now,fail=1", "--sshlogin", ":", command,
                                       ":::", "1", "2", "3"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(framesIn({folder / "part1"}).size(), 5u);   // 16 frames in 5, 5 and 6
    EXPECT_TRUE(framesIn({folder / "part1", folder / "part2", folder / "part3"}) == framesOfOneProcess());
    fs::remove_all(folder);
}

// The process ids of the children of a process.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::ifstream file("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; file >> child;) children.push_back(child);
    return children;
}

// A part of a capture starts at its own --from, after rehearsal frames that draw nothing, and
// must still draw the frames of a capture from the start. Frame 904 at 10 frames per second
// once came out with one slice drawn differently when the capture started at 50.8 instead of
// 50 (how the driver split that slice depended on how much had been drawn before it).
TEST(ParallelCapture, ALateStartDrawsTheFramesOfAnEarlierStart) {
    struct Start {
        const char* from;
        fs::path folder;
        ProgramRun run;
    };
    std::vector<Start> starts = {{"50", freshFolder("start-50"), {}}, {"50.8", freshFolder("start-50.8"), {}}};
    std::vector<std::thread> captures;
    for (Start& start : starts)
        captures.emplace_back([&start] {
            start.run = runProgram({zentharPath(), "--capture=" + start.folder.string(), "--fps=10",
                                    std::string("--from=") + start.from, "--to=90.41"});
        });
    for (std::thread& capture : captures) capture.join();
    std::vector<std::map<std::string, std::string>> frames;
    for (const Start& start : starts) {
        ASSERT_EQ(start.run.status, 0) << "--from=" << start.from << "\n" << start.run.output;
        frames.push_back(framesIn({start.folder}));
        fs::remove_all(start.folder);
    }
    ASSERT_EQ(frames[1].size(), 397u);
    for (const auto& [name, contents] : frames[1]) {
        ASSERT_EQ(frames[0].count(name), 1u) << name;
        EXPECT_TRUE(frames[0].at(name) == contents) << name << " differs between --from=50 and --from=50.8";
    }
}

TEST(ParallelCapture, AKilledWorkerFailsTheCaptureAndLeavesNothing) {
    const fs::path folder = freshFolder("jobs-killed");
    struct Case {
        const char* name;
        fs::path output;
    };
    for (const Case& c : {Case{"--capture", folder / "frames"}, Case{"--video", folder / "show.mp4"}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {zentharPath(), std::string(c.name) + "=" + c.output.string(), "--fps=10",
                                              "--from=100", "--to=130", "--jobs=3"};
        const std::string log = folder.string() + ".log";
        const pid_t parent = showprocess::startProgram(arguments, {"SDL_AUDIODRIVER=dummy"}, log);
        ASSERT_GT(parent, 0);
        std::vector<pid_t> workers;
        for (int tries = 0; tries < 200 && workers.size() < 3; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            workers = childrenOf(parent);
        }
        ASSERT_EQ(workers.size(), 3u);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // some frames written by now
        kill(workers[1], SIGKILL);
        const ProgramRun run = showprocess::waitForProgram(parent, log, 120);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("worker 2 of 3 failed (it was killed by signal 9)"), std::string::npos) << run.output;
        // The output folder this run made goes with the failure; neither the workers' files nor
        // the workers themselves are left.
        EXPECT_FALSE(fs::exists(c.output));
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);
        for (const pid_t worker : workers) EXPECT_NE(kill(worker, 0), 0) << worker;
    }
    fs::remove_all(folder);
}

TEST(ParallelCapture, AWorkerOnAFullDiskFailsTheCaptureWithItsReason) {
    const fs::path folder = freshFolder("jobs-full");
    auto small = std::make_unique<SmallFileSystem>(folder / "small", "2m");
    if (!small->mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
    // Three workers: 40 to 51 s holds three segments of a video.
    for (const std::string kind : {"--capture", "--video"}) {
        SCOPED_TRACE(kind);
        const fs::path output = small->folder / (kind == "--video" ? "show.mp4" : "frames");
        const ProgramRun run = runProgram({zentharPath(), kind + "=" + output.string(), "--fps=10", "--from=40",
                                           "--to=51", "--jobs=3"});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(std::regex_search(run.output, std::regex("worker [123] of 3 failed \\(exit status 1\\): "))) << run.output;
        EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("nothing was written to " + output.string()), std::string::npos) << run.output;
        // Nothing under the output's name, and nothing beside it.
        EXPECT_TRUE(fs::is_empty(small->folder)) << "left " << fs::directory_iterator(small->folder)->path();
    }
    small.reset();
    fs::remove_all(folder);
}

// Frames and duration of a video's picture, as ffprobe counts them.
struct VideoFacts {
    int frames = -1;
    double seconds = -1;
    double soundSeconds = -1;
};

VideoFacts factsOf(const fs::path& video) {
    const ProgramRun probe = runProgram({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                         "stream=codec_type,nb_read_frames,duration", "-of", "compact", video.string()});
    VideoFacts facts;
    std::smatch match;
    if (std::regex_search(probe.output, match, std::regex("codec_type=video\\|duration=([0-9.]+)\\|nb_read_frames=([0-9]+)"))) {
        facts.seconds = std::atof(match[1].str().c_str());
        facts.frames = std::atoi(match[2].str().c_str());
    }
    if (std::regex_search(probe.output, match, std::regex("codec_type=audio\\|duration=([0-9.]+)")))
        facts.soundSeconds = std::atof(match[1].str().c_str());
    return facts;
}

// The decoded stream of a video: its pictures as raw RGB, or its sound as stereo s16 at 44100 Hz.
std::string decoded(const fs::path& video, bool sound) {
    const fs::path raw = video.string() + (sound ? ".pcm" : ".rgb");
    const ProgramRun decode =
        sound ? runProgram({"ffmpeg", "-v", "error", "-y", "-i", video.string(), "-map", "0:a", "-f", "s16le", "-ac", "2",
                            "-ar", "44100", raw.string()})
              : runProgram({"ffmpeg", "-v", "error", "-y", "-i", video.string(), "-map", "0:v", "-f", "rawvideo",
                            "-pix_fmt", "rgb24", raw.string()});
    EXPECT_EQ(decode.status, 0) << decode.output;
    std::string bytes = contentsOf(raw);
    fs::remove(raw);
    return bytes;
}

// 12.1 s at 10 frames per second, 121 frames: segments of 5 s start at 105, 110 and 115 s, so
// four workers draw one segment each, with three seams between them.
const std::vector<std::string> videoSpan = {"--fps=10", "--from=104", "--to=116", "--size=320x240"};
constexpr double videoFrom = 104.0;
const double seamTimes[] = {105.0, 110.0, 115.0};

std::vector<std::string> videoInto(const fs::path& video, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {zentharPath(), "--video=" + video.string()};
    arguments.insert(arguments.end(), videoSpan.begin(), videoSpan.end());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// The video of the span drawn in one process, and by four workers.
struct SpanVideos {
    fs::path folder = freshFolder("jobs-video");
    fs::path one = folder / "one.mp4";
    fs::path four = folder / "four.mp4";
    SpanVideos() {
        for (const auto& [video, extra] : {std::pair{one, std::vector<std::string>{}},
                                           std::pair{four, std::vector<std::string>{"--jobs=4"}}}) {
            const ProgramRun run = runProgram(videoInto(video, extra));
            EXPECT_EQ(run.status, 0) << run.output;
        }
    }
    ~SpanVideos() { fs::remove_all(folder); }
};

const SpanVideos& spanVideos() {
    static const SpanVideos videos;
    return videos;
}

TEST(ParallelVideo, FourWorkersGiveTheFramesDurationAndSoundOfOneProcess) {
    const SpanVideos& videos = spanVideos();
    const VideoFacts one = factsOf(videos.one), four = factsOf(videos.four);
    EXPECT_EQ(one.frames, 121);
    EXPECT_EQ(four.frames, 121);
    EXPECT_NEAR(one.seconds, 12.1, 1e-6);
    EXPECT_NEAR(four.seconds, 12.1, 1e-6);
    EXPECT_NEAR(four.soundSeconds, 12.1, 0.05);
    const std::string pictures = decoded(videos.four, false);
    EXPECT_EQ(pictures.size(), size_t(121) * 320 * 240 * 3);
    EXPECT_TRUE(pictures == decoded(videos.one, false)) << "the decoded frames differ";

    // The sound across each seam is the track's, to the sample: no gap, no click, no shift.
    ASSERT_TRUE(audio::loadTrack((std::string(ZENTHAR_BUILD_DIR) + "/music/Marrowlight.ogg").c_str()));
    const audio::DecodedTrack& track = audio::decodedTrack();
    ASSERT_EQ(track.channels, 2);
    const std::string sound = decoded(videos.four, true);
    const std::vector<float> heard = leftChannel(reinterpret_cast<const short*>(sound.data()), sound.size() / 4);
    const size_t first = size_t(std::trunc(videoFrom * 44100));
    ASSERT_GT(track.frameCount, (long long)(first + heard.size()));
    const std::vector<float> played = leftChannel(track.samples.data() + first * 2, heard.size());
    for (const double seam : seamTimes) {
        SCOPED_TRACE(seam);
        const size_t count = 882, from = size_t((seam - videoFrom) * 44100) - count / 2;   // 20 ms around it
        ASSERT_LT(from + count + 64, heard.size());
        double energy = 0, error = 0;
        for (size_t i = from; i < from + count; ++i) {
            energy += double(played[i]) * played[i];
            error += (double(heard[i]) - played[i]) * (double(heard[i]) - played[i]);
        }
        ASSERT_GT(std::sqrt(energy / count), 0.01) << "the track is silent there";
        EXPECT_LT(std::sqrt(error / energy), 0.1);   // AAC at 256 kbit/s stays well within this
        const double inSync = correlation(played, heard, from, count, 0);
        EXPECT_GT(inSync, 0.99);
        for (const long lag : {-32L, -2L, 2L, 32L}) EXPECT_LT(correlation(played, heard, from, count, lag), inSync) << lag;
    }
}

TEST(ParallelVideo, PartsDrawnByGnuParallelJoinToTheVideoOfJobs) {
    const fs::path folder = freshFolder("video-parts");
    std::string command = zentharPath() + " --video=" + (folder / "part{}.mp4").string() + " --part={}/3";
    for (const std::string& argument : videoSpan) command += " " + argument;
    const ProgramRun parts = runProgram({"parallel", "--will-cite", "--halt", "now,fail=1", "--sshlogin", ":", command,
                                         ":::", "1", "2", "3"});
    ASSERT_EQ(parts.status, 0) << parts.output;
    EXPECT_EQ(factsOf(folder / "part1.mp4").frames, 10);   // segments 104-105 | 105-110 | 110-116
    EXPECT_EQ(factsOf(folder / "part1.mp4").soundSeconds, -1);
    const fs::path joined = folder / "joined.mp4";
    const ProgramRun join = runProgram({zentharPath(), "--join=" + joined.string(), (folder / "part1.mp4").string(),
                                        (folder / "part2.mp4").string(), (folder / "part3.mp4").string()});
    ASSERT_EQ(join.status, 0) << join.output;
    const VideoFacts facts = factsOf(joined);
    EXPECT_EQ(facts.frames, 121);
    EXPECT_NEAR(facts.seconds, 12.1, 1e-6);
    EXPECT_TRUE(decoded(joined, false) == decoded(spanVideos().four, false)) << "the decoded frames differ";
    EXPECT_TRUE(decoded(joined, true) == decoded(spanVideos().four, true)) << "the sound differs";

    // Parts that do not make one video are refused, naming them, and nothing is written.
    const auto part = [&](int k) { return (folder / ("part" + std::to_string(k) + ".mp4")).string(); };
    const fs::path otherRate = folder / "rate.mp4", otherSize = folder / "size.mp4";
    for (const auto& [file, options] : {std::pair{otherRate, std::vector<std::string>{"--fps=20", "--size=320x240"}},
                                        std::pair{otherSize, std::vector<std::string>{"--fps=10", "--size=160x120"}}}) {
        std::vector<std::string> arguments = {zentharPath(), "--no-music", "--video=" + file.string(), "--part=1/1",
                                              "--from=105", "--to=105.5"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        ASSERT_EQ(runProgram(arguments).status, 0);
    }
    std::ofstream(folder / "old.mp4") << "keep";
    const fs::path out = folder / "refused.mp4";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"wrong order", {part(2), part(1), part(3)}, 2, "are in the wrong order"},
        {"a gap", {part(1), part(3)}, 2, "leave a gap: frames 1050-1099 are in no part"},
        {"an overlap", {part(1), part(2), part(2)}, 2, "overlap"},
        {"another frame rate", {part(1), otherRate.string()}, 2, "different frame rates (10 and 20 fps)"},
        {"another size", {part(1), otherSize.string()}, 2, "different sizes (320x240 and 160x120)"},
        {"a whole video", {part(1), spanVideos().one.string()}, 2, "is not a video part"},
        {"a missing part", {part(1), (folder / "none.mp4").string()}, 1, "none.mp4: no such file"},
        {"a file that is no video", {(folder / "old.mp4").string()}, 1, "cannot read the part"},
        {"no parts", {}, 2, "needs the part files"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {zentharPath(), "--join=" + out.string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = runProgram(arguments, 60.0);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.name << ": " << run.output;
    }
    const ProgramRun exists = runProgram({zentharPath(), "--join=" + (folder / "old.mp4").string(), part(1)}, 60.0);
    EXPECT_EQ(exists.status, 1) << exists.output;
    EXPECT_NE(exists.output.find("use --force"), std::string::npos) << exists.output;
    EXPECT_EQ(contentsOf(folder / "old.mp4"), "keep");
    EXPECT_FALSE(fs::exists(out));
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind(".", 0), 0u) << "left " << entry.path();
    fs::remove_all(folder);
}

}  // namespace

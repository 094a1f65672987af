// The music rules of the real program, each in a process of its own: its exit status, what it
// says, and through SDL's disk driver what it played. The program runs from a folder of its
// own beside the build's data, with a music folder the test fills (or leaves empty).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/audio.h"
#include "support/vorbis_writer.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Two tones per channel, so every stretch of the output is recognisably the track's.
float trackAt(long long frame, int channel) {
    const double t = double(frame) / audio::outputRate;
    return float(0.3 * std::sin(2 * std::numbers::pi * (220.0 + 110.0 * channel) * t) +
                 0.1 * std::sin(2 * std::numbers::pi * 1234.5 * t * t));
}

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<int16_t> pcmOf(const fs::path& path) {
    const std::string bytes = contentsOf(path);
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
    return samples;
}

pid_t spawn(const std::vector<std::string>& args, const fs::path& stdoutPath, const fs::path& stderrPath) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -1 when the process had to be killed after the timeout.
int waitFor(pid_t pid, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(50ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class MusicProcess : public testing::Test {
protected:
    testsupport::TempDir dir;
    fs::path program = fs::path(dir.path) / "zenthar";
    fs::path played = fs::path(dir.path) / "played.raw";
    fs::path errors = fs::path(dir.path) / "stderr.txt";
    fs::path output = fs::path(dir.path) / "stdout.txt";

    void SetUp() override {
        // A copy, not a link: the program finds its data beside its own resolved path.
        fs::copy_file(fs::path(ZENTHAR_BUILD_DIR) / "zenthar", program);
        for (const char* folder : {"textures", "meshes", "cgeffects"})
            fs::create_directory_symlink(fs::path(ZENTHAR_BUILD_DIR) / folder, fs::path(dir.path) / folder);
        fs::create_directory(fs::path(dir.path) / "music");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    }

    fs::path trackPath() const { return fs::path(dir.path) / "music" / "Marrowlight.ogg"; }

    void writeTrack() {
        ASSERT_TRUE(testsupport::writeVorbisFile(trackPath(), audio::outputRate, 2, 30 * audio::outputRate, trackAt));
    }

    pid_t start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {program.string(), "--windowed", "--dialogs=yes"};
        args.insert(args.end(), extra.begin(), extra.end());
        return spawn(args, output, errors);
    }

    int run(std::vector<std::string> extra = {}) {
        const pid_t pid = start(std::move(extra));
        EXPECT_GT(pid, 0);
        return pid > 0 ? waitFor(pid, 120s) : -1;
    }
};

TEST_F(MusicProcess, AudioInitialisationFailureSaysSoAndExitsWithOne) {
    writeTrack();
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(run(), 1);
    EXPECT_NE(contentsOf(errors).find("Quillon 3. Zenthar !  : Problem initializing FMod. \nProgram will now exit.\n"),
              std::string::npos)
        << contentsOf(errors);
}

TEST_F(MusicProcess, MissingOrUnreadableTrackExitsWithZeroAndSaysNothing) {
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(contentsOf(errors).find("Quillon 3. Zenthar !  :"), std::string::npos) << contentsOf(errors);

    std::ofstream(trackPath()) << "OggS, but no stream follows";
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(contentsOf(errors).find("Quillon 3. Zenthar !  :"), std::string::npos) << contentsOf(errors);
}

TEST_F(MusicProcess, WithoutMusicNoAudioDeviceIsOpened) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // Part 5 ends the show on its first frame.
    EXPECT_EQ(run({"--no-music", "--start-part=5"}), 0) << contentsOf(errors);
    EXPECT_FALSE(fs::exists(played));
}

TEST_F(MusicProcess, EscFadesTheMusicToSilenceBeforeTheProgramEnds) {
    writeTrack();
    ASSERT_TRUE(audio::loadTrack(trackPath().c_str()));
    const std::vector<int16_t>& track = audio::decodedTrack().samples;

    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    // Wait until the music is heard, then hold Esc long enough for a frame to see it.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    auto musicHeard = [&] {
        const std::vector<int16_t> out = pcmOf(played);
        return std::any_of(out.begin(), out.end(), [](int16_t s) { return s != 0; });
    };
    while (!musicHeard() && waitpid(pid, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(500ms);
    // (The window may be gone before the key is released; xdotool's complaint about that is moot.)
    const pid_t keys = spawn({"xdotool", "search", "--sync", "--all", "--pid", std::to_string(pid), "--name", ".",
                              "windowfocus", "--sync",
                              "keydown", "Escape", "sleep", "1", "keyup", "Escape"},
                             fs::path(dir.path) / "xdotool.txt", fs::path(dir.path) / "xdotool-errors.txt");
    ASSERT_GT(keys, 0);
    EXPECT_EQ(waitFor(pid, 60s), 0) << contentsOf(errors);
    waitFor(keys, 10s);

    // Leading silence while the paused device waited, then the track from its first frame
    // at full volume, the fade, and silence for at least the last device buffer.
    const std::vector<int16_t> out = pcmOf(played);
    size_t start = 0;
    while (start < out.size() && out[start] == 0) ++start;
    start -= start % 2;
    ASSERT_LT(start + 2 * 4096, out.size());
    const size_t lead = 2 * 2048;
    auto at = [&](size_t i, int volume) { return out[start + i] == track[i] * volume / 255; };
    bool startsAtFirstFrame = true;
    for (size_t i = 0; i < lead; ++i) startsAtFirstFrame = startsAtFirstFrame && at(i, 255);
    ASSERT_TRUE(startsAtFirstFrame) << "the music does not start at the track's beginning";

    // From there every frame is the track's at one volume, never rising again, ending at 0.
    int volume = 255;
    for (size_t i = 0; start + i + 1 < out.size(); i += 2) {
        while (volume > 0 && !(at(i, volume) && at(i + 1, volume))) --volume;
        ASSERT_TRUE(at(i, volume) && at(i + 1, volume)) << "frame " << i / 2 << " is not the track";
    }
    EXPECT_EQ(volume, 0);
    EXPECT_TRUE(std::all_of(out.end() - 2 * 1024, out.end(), [](int16_t s) { return s == 0; }));
}

}  // namespace

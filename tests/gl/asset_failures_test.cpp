// Assets the program cannot use, as a script meets them: the real program in a folder of its
// own with one music, texture or mesh file missing or damaged. Each failure says what failed
// and why and ends with a non-zero status, in every mode; nothing is written under a requested
// name. A JPEG cut short is still used, with a warning.

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/jpeg_files.h"
#include "support/program_run.h"
#include "support/show_process.h"
#include "support/vorbis_writer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::contentsOf;
using testsupport::ProgramFolder;

namespace {

// A linear congruential generator whose unsigned arithmetic wraps, so a seed gives the same bytes
// on every run. Each byte comes from bits 16 to 23, as the lowest bits of such a generator repeat
// quickly. Seed 1 starts with 0xC6, which is not the "O" of an Ogg page; seed 2 starts with 0x8C,
// not the 0x4D of a 3DS file.
std::string randomBytes(size_t count, unsigned seed) {
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = char(seed >> 16);
    }
    return bytes;
}

// A valid 16 x 16 PNG in one flat grey. libpng is called twice: with a null buffer it only reports
// the size needed, then it fills a string of that size.
std::string pngBytes() {
    std::vector<unsigned char> rgb(16 * 16 * 3, 200);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 16;
    image.height = 16;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr);
    return bytes;
}

// Copies by range, so zero bytes inside the file do not end the string.
std::string asString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A colour JPEG whose frame header claims 8192 x 8192 over its few kilobytes.
std::string oversizedJpeg() {
    std::vector<uint8_t> file = jpegtest::encode(jpegtest::photoLike(64, 64));
    // Looks for the first baseline frame header, FF C0. After the marker come two length bytes and
    // one precision byte, so height starts at i + 5 and width at i + 7, high byte first: 0x2000 is
    // 8192. The bound keeps i + 8 inside the file.
    for (size_t i = 0; i + 8 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 5] = 0x20, file[i + 6] = 0x00;   // height
            file[i + 7] = 0x20, file[i + 8] = 0x00;   // width
            break;
        }
    return asString(file);
}

// The 16-bit stereo WAV a user might rename to .ogg.
std::string wavBytes() {
    // The explicit lengths are needed because the literals contain zero bytes, at which a plain C
    // string would stop. The fields are little-endian and agree with each other: 0x1000 is the
    // 4096 data bytes appended below, and 0x1024 is those plus 36 bytes of header.
    std::string wav = "RIFF" + std::string("\x24\x10\0\0", 4) + "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x02\0", 8) +
                      std::string("\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0", 12) + "data" + std::string("\0\x10\0\0", 4);
    return wav + randomBytes(4096, 3);
}

// Six seconds of a quiet stereo sine, so that the texture and mesh tests have music that loads and
// the asset under test is what fails. ASSERT_TRUE returns from this helper only; the calling test
// goes on.
void writeShortTrack(const ProgramFolder& program) {
    ASSERT_TRUE(testsupport::writeVorbisFile(program.trackPath(), 44100, 2, 6 * 44100, [](long long frame, int) {
        return float(0.2 * std::sin(double(frame) * 0.05));
    }));
}

struct Mode {
    const char* name;
    std::vector<std::string> arguments;   // {} : the real-time show
    const char* output;                   // the file or folder it asks for, under the program folder
};

// The requested output is absent, or (a folder made for the capture) empty.
void expectNothingWritten(const ProgramFolder& program, const Mode& mode) {
    // The real-time show asks for no output, so it also skips the search for temporary files
    // below.
    if (mode.output == nullptr) return;
    const fs::path output = program.folder / mode.output;
    if (fs::is_directory(output)) {
        EXPECT_TRUE(fs::is_empty(output)) << mode.name;
    } else {
        EXPECT_FALSE(fs::exists(output)) << mode.name;
    }
    // rfind from position 0 matches only at the start of the name, so this rejects each entry
    // whose name begins with a dot. The program folder must therefore hold no such entry of its
    // own.
    for (const auto& entry : fs::directory_iterator(program.folder))
        EXPECT_NE(entry.path().filename().string().rfind(".", 0), 0u) << "temporary file left: " << entry.path();
}

// GoogleTest builds a new fixture for each test, so damage done to one program folder does not
// reach the next test. Cases within one test share the folder and must set up their file
// themselves.
class AssetFailures : public testing::Test {
protected:
    ProgramFolder program{ZENTHAR_BUILD_DIR};

    // The order matters: the tests below pick modes by index, 0 for real-time, 1 for --frame and 3
    // for --video. Capture and video stop at half a second to keep the runs short.
    std::vector<Mode> modes() const {
        const std::string folder = program.folder.string();
        return {
            {"real-time", {}, nullptr},
            {"--frame", {"--frame=1", "--out=" + folder + "/f.png"}, "f.png"},
            {"--capture", {"--capture=" + folder + "/frames", "--to=0.5", "--fps=10"}, "frames"},
            {"--video", {"--video=" + folder + "/v.mp4", "--to=0.5", "--fps=10"}, "v.mp4"},
        };
    }

    // Runs the mode (the real-time show is ended after ten seconds, should it run) and
    // returns its exit status.
    int run(const Mode& mode) {
        const pid_t pid = program.start(mode.arguments);
        const showprocess::ProgramRun run = showprocess::waitForExit(pid, mode.arguments.empty() ? 10.0 : 120.0);
        // A run that had to be stopped gives -1, which matches neither expected status, 0 or 1, so
        // a hang fails the test.
        return run.timedOut ? -1 : run.status;
    }
};

TEST_F(AssetFailures, MusicThatCannotBeReadEndsEveryModeWithStatus1AndItsReason) {
    struct Case {
        const char* name;
        std::string bytes;          // the file's contents
        bool folder;                // a folder under the file's name instead
        bool absent;
        const char* reason;
    };
    // Each reason must appear right after the file name in the error text. The empty file has a
    // message of its own, apart from files with the wrong contents.
    const Case cases[] = {
        {"missing", "", false, true, "No such file or directory"},
        {"empty", "", false, false, "the file is empty"},
        {"random bytes", randomBytes(20000, 1), false, false, "not an Ogg Vorbis file"},
        {"a WAV renamed", wavBytes(), false, false, "not an Ogg Vorbis file"},
        {"unreadable", "", true, false, "it is a folder"},
    };
    for (const Case& c : cases) {
        // remove_all copes with a file, a folder or nothing at all, so each case starts clean
        // whatever the one before it left.
        fs::remove_all(program.trackPath());
        // The empty case also goes through the stream: writing an empty string still creates a
        // file of zero bytes, which sets it apart from the missing one.
        if (c.folder) fs::create_directory(program.trackPath());
        else if (!c.absent) std::ofstream(program.trackPath(), std::ios::binary) << c.bytes;
        for (const Mode& mode : modes()) {
            // A failed capture may leave its empty folder behind; removing it gives each run the
            // same start.
            fs::remove_all(program.folder / "frames");
            EXPECT_EQ(run(mode), 1) << c.name << ", " << mode.name << ": " << program.errorText();
            EXPECT_NE(program.errorText().find(std::string("cannot load music//Marrowlight.ogg: ") + c.reason),
                      std::string::npos)
                << c.name << ", " << mode.name << ": " << program.errorText();
            expectNothingWritten(program, mode);
        }
    }
}

TEST_F(AssetFailures, TextureThatCannotBeLoadedEndsWithStatus1AndItsReason) {
    program.ownDataFolder("textures");
    writeShortTrack(program);
    struct Case {
        const char* name;
        std::string bytes;
        bool absent;
        const char* reason;
    };
    // The greyscale file is a proper JPEG with one component, so it must be refused for its
    // colours and not as unreadable. The oversized one must be refused for the size it claims,
    // though little data follows.
    const Case cases[] = {
        {"missing", "", true, "the file cannot be opened"},
        {"empty", "", false, "not a JPEG file this decoder reads"},
        {"a PNG", pngBytes(), false, "not a JPEG file this decoder reads"},
        {"greyscale", asString(jpegtest::encode(jpegtest::photoLike(64, 64, 1))), false, "only colour JPEG files"},
        {"8192 x 8192 over a few KB", oversizedJpeg(), false, "its frame header announces a picture far larger"},
    };
    const std::vector<Mode> all = modes();
    for (const Case& c : cases) {
        if (c.absent) fs::remove(program.folder / "textures" / "face.jpg");
        else program.replaceFile("textures/face.jpg", c.bytes);
        // Only the real-time show and --frame are run here.
        for (const Mode& mode : {all[0], all[1]}) {
            EXPECT_EQ(run(mode), 1) << c.name << ", " << mode.name << ": " << program.errorText();
            const std::string said = program.errorText();
            EXPECT_NE(said.find("cannot load textures/face.jpg: " + std::string(c.reason)), std::string::npos)
                << c.name << ", " << mode.name << ": " << said;
            // The show's own message box text and caption, unchanged.
            EXPECT_NE(said.find(c.absent ? "Jpg: textures/face.jpg" : "Jpg !: textures/face.jpg"), std::string::npos)
                << said;
            expectNothingWritten(program, mode);
        }
    }
}

// Half a file is enough here: unlike the damaged files above, it must end with status 0, a warning
// and a written picture.
TEST_F(AssetFailures, JpegCutShortIsUsedWithAWarning) {
    program.ownDataFolder("textures");
    writeShortTrack(program);
    const std::string whole = contentsOf(program.folder / "textures" / "face.jpg");
    program.replaceFile("textures/face.jpg", whole.substr(0, whole.size() / 2));
    const Mode frame = modes()[1];
    EXPECT_EQ(run(frame), 0) << program.errorText();
    EXPECT_NE(program.errorText().find("warning: textures/face.jpg ends before its image data does"), std::string::npos)
        << program.errorText();
    EXPECT_TRUE(fs::exists(program.folder / "f.png"));
}

TEST_F(AssetFailures, MeshThatCannotBeReadFailsACaptureAndTheRealTimeShowRunsOnToStatus1) {
    program.ownDataFolder("meshes");
    writeShortTrack(program);
    // Read before the loop, since the first case deletes the file and the truncated case needs its
    // first half.
    const std::string whole = contentsOf(program.folder / "meshes" / "twirly.3ds");
    struct Case {
        const char* name;
        std::string bytes;
        bool absent;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", "", true, "No such file or directory"},
        {"truncated", whole.substr(0, whole.size() / 2), false, "the file is cut short"},
        {"random bytes", randomBytes(30000, 2), false, "not a 3DS file"},
    };
    const std::vector<Mode> all = modes();
    for (const Case& c : cases) {
        if (c.absent) fs::remove(program.folder / "meshes" / "twirly.3ds");
        else program.replaceFile("meshes/twirly.3ds", c.bytes);
        const std::string message = "cannot load meshes/twirly.3ds: " + std::string(c.reason);

        // These modes must fail outright with status 1 and leave no output, while the real-time
        // show is checked separately below because it keeps running.
        for (const Mode& mode : {all[1], all[3]}) {
            EXPECT_EQ(run(mode), 1) << c.name << ", " << mode.name << ": " << program.errorText();
            EXPECT_NE(program.errorText().find(message), std::string::npos) << program.errorText();
            expectNothingWritten(program, mode);
        }

        // The audience still gets the show, drawn without that mesh, and the run says it failed.
        const pid_t pid = program.start();
        // Four seconds lies within the six-second track, so the show should still be playing when
        // it is checked.
        std::this_thread::sleep_for(4s);
        // With WNOHANG, waitpid returns 0 at once while the child is still running, so the check
        // does not block.
        const bool stillRunning = waitpid(pid, nullptr, WNOHANG) == 0;
        EXPECT_TRUE(stillRunning) << c.name << ": " << program.errorText();
        kill(pid, SIGTERM);
        // Even when ended on request, the show must report the mesh failure through status 1. The
        // wait is limited to 60 seconds, and the message is looked for after it.
        EXPECT_EQ(testsupport::waitForProcess(pid, 60s), 1) << c.name << ": " << program.errorText();
        EXPECT_NE(program.errorText().find(message), std::string::npos) << program.errorText();
    }
}

}  // namespace

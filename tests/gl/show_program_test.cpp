// The program as a user runs it, under a real X server and Mesa: captures that end by
// themselves, Esc, closing the window, the fullscreen refusal and the fragment-program check.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/png_image.h"
#include "support/program_run.h"
#include "support/show_process.h"

// After gtest: Xlib's macros (None, Bool, Status) clash with its identifiers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fs = std::filesystem;
using showprocess::ProgramRun;
using showprocess::runOnOwnDisplay;
using showprocess::runProgram;
using showprocess::zentharPath;
using testsupport::contentsOf;
using testsupport::freshFolder;

namespace {

// RGB pixels packed three bytes each with no padding between rows, kept in the order the PNG
// reader delivers them.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    // No bounds check. Pixel (2, 1), channel 1 of an 800-wide image is byte (1 * 800 + 2) * 3 + 1
    // = 2407.
    int at(int x, int y, int channel) const { return rgb[(size_t(y) * width + x) * 3 + channel]; }
};

// Takes over the decoded pixels without checking them, so each test compares the sizes it relies
// on before it trusts the contents.
Image readPng(const fs::path& path) {
    testsupport::RgbImage png = testsupport::readRgbPng(path.string());
    Image image;
    image.width = png.width;
    image.height = png.height;
    image.rgb = std::move(png.rgb);
    return image;
}

TEST(Capture, EndsByItselfPastTheEndOfTheShowWithOneFramePerStep) {
    const fs::path folder = freshFolder("capture-end");
    const ProgramRun run = runProgram({zentharPath(), "--windowed", "--no-music", "--capture=" + folder.string(),
                                       "--fps=10", "--from=200"});
    // Checked before the files are counted, so that a show that never ends is reported as a
    // timeout and not as a wrong number of frames.
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    // Frame k is at k / 10 s; frames from 200 s on are kept, the last one at 202.8 s.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order. The zero-padded numbers make the order of the
    // names the order of the frames.
    std::sort(names.begin(), names.end());
    // Frames 2000 to 2028 inclusive make 29. Fatal, because front() and back() below need a list
    // that is not empty.
    ASSERT_EQ(names.size(), 29u);
    EXPECT_EQ(names.front(), "frame_002000.png");
    EXPECT_EQ(names.back(), "frame_002028.png");
    // Decoding the last frame also shows that its file was finished before the program ended.
    const Image last = readPng(folder / names.back());
    EXPECT_EQ(last.width, 800);
    EXPECT_EQ(last.height, 600);
    fs::remove_all(folder);
}

TEST(Capture, SameFrameTwiceIsByteIdenticalAndTheLiftBrightensIt) {
    const fs::path folder = freshFolder("capture-same");
    // Captures show time 3 s into the named file with any extra options. A failed run is only
    // recorded and the path is returned all the same, so the callers must cope with a file that is
    // not there.
    const auto frameAt = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> arguments = {zentharPath(), "--windowed", "--no-music", "--frame=3",
                                              "--out=" + (folder / name).string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ProgramRun run = runProgram(arguments);
        EXPECT_EQ(run.status, 0) << run.output;
        return folder / name;
    };
    const fs::path first = frameAt("a.png", {});
    const fs::path second = frameAt("b.png", {});
    const fs::path lifted = frameAt("c.png", {"--brighten"});
    const std::string bytes = contentsOf(first);
    // Two empty strings would compare equal and pass for identical frames.
    ASSERT_FALSE(bytes.empty());
    // Compared inside EXPECT_TRUE so that a failure does not print two whole PNG files.
    EXPECT_TRUE(bytes == contentsOf(second));

    // Additive 0.018 in every channel: about 4.6 levels, wherever the frame was not saturated.
    const Image plain = readPng(first);
    const Image bright = readPng(lifted);
    // The loop uses one index for both images, so the sizes must agree for it to compare the same
    // channel and stay within both.
    ASSERT_EQ(plain.rgb.size(), bright.rgb.size());
    int lifts = 0, darker = 0, unsaturated = 0;
    for (size_t i = 0; i < plain.rgb.size(); ++i) {
        // A channel near 255 is clipped and gains less than the lift. Up to 240 there are 15
        // levels of room, more than the 6 accepted below.
        if (plain.rgb[i] > 240) continue;
        ++unsaturated;
        // Both bytes are promoted to int, so a channel that got darker gives a negative gain
        // instead of wrapping round.
        const int gain = bright.rgb[i] - plain.rgb[i];
        // 0.018 * 255 = 4.59, so rounding gives 4 or 5; 6 leaves one level of slack.
        lifts += gain >= 4 && gain <= 6;
        darker += gain < 0;
    }
    ASSERT_GT(unsaturated, 0);
    EXPECT_GT(lifts, unsaturated * 9 / 10);
    EXPECT_EQ(darker, 0);
    fs::remove_all(folder);
}

// The steps share one folder and depend on their order: old.png must survive both refusals, and it
// is what makes the folder non-empty for the forced run.
TEST(Capture, RefusesToWriteOverExistingOutputWithoutForce) {
    const fs::path folder = freshFolder("capture-refuse");
    // The temporary stream is closed at the end of the statement, so the byte is in the file
    // before the program starts.
    std::ofstream(folder / "old.png") << "x";
    const ProgramRun dir = runProgram({zentharPath(), "--no-music", "--capture=" + folder.string(), "--fps=10", "--from=202"});
    EXPECT_NE(dir.status, 0);
    EXPECT_NE(dir.output.find("not empty"), std::string::npos) << dir.output;
    EXPECT_EQ(contentsOf(folder / "old.png"), "x");

    const ProgramRun file = runProgram({zentharPath(), "--no-music", "--frame=1", "--out=" + (folder / "old.png").string()});
    EXPECT_NE(file.status, 0);
    EXPECT_NE(file.output.find("--force"), std::string::npos) << file.output;
    EXPECT_EQ(contentsOf(folder / "old.png"), "x");

    // The same kind of folder is accepted with --force. From 202.5 s on only frames 2025 to 2028
    // are due, and the last of them proves that the capture ran to its end.
    const ProgramRun forced = runProgram({zentharPath(), "--no-music", "--capture=" + folder.string(), "--fps=10",
                                          "--from=202.5", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.output;
    EXPECT_TRUE(fs::exists(folder / "frame_002028.png"));

    // Nobody can create a folder in /proc, not even root, so this fails whichever user runs the
    // tests.
    const ProgramRun unwritable = runProgram({zentharPath(), "--no-music", "--capture=/proc/zenthar-frames"});
    EXPECT_NE(unwritable.status, 0);
    EXPECT_NE(unwritable.output.find("/proc/zenthar-frames"), std::string::npos) << unwritable.output;
    fs::remove_all(folder);
}

// Waits in a script until the show runs: the status line has replaced the title.
const char* const waitForShow = R"sh(
        wid=$(xdotool search --sync --pid $pid | head -1)
        until xdotool getwindowname $wid | grep -q '^X:'; do sleep 0.2; done
)sh";

TEST(RealTime, EscHeldOrTappedEndsTheShowWithinAFewFrames) {
    // Held as a person would, and tapped faster than a frame: the press lands between two idle turns.
    for (const std::string press : {"xdotool keydown Escape; sleep 0.3; xdotool keyup Escape", "xdotool key Escape"}) {
        // The script is joined from pieces: start the program, wait for its status line, note the
        // time, press the key, wait for the exit. The clock starts just before the press, so the
        // held variant includes its own 0.3 s.
        const ProgramRun run = runOnOwnDisplay("1024x768x24", std::string(R"sh(
            "$ZENTHAR" --windowed --no-music --dialogs=no & pid=$!
        )sh") + waitForShow + "start=$(date +%s%N)\n" + press + R"sh(
            wait $pid; status=$?
            echo "STATUS=$status MS=$(( ($(date +%s%N) - start) / 1000000 ))"
        )sh");
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_NE(run.output.find("STATUS=0 "), std::string::npos) << press << "\n" << run.output;
        const size_t ms = run.output.find("MS=");
        // Fatal, because the offset below would be meaningless without a match. From "STATUS=0
        // MS=412" atoi reads 412.
        ASSERT_NE(ms, std::string::npos);
        EXPECT_LT(std::atoi(run.output.c_str() + ms + 3), 3000) << press << "\n" << run.output;
    }
}

// What a window manager does when the user closes the window.
bool sendDeleteWindow(const std::string& displayName, pid_t pid) {
    // A connection of its own, opened anew on each call. False means no display or no window of
    // that process yet, so the caller can simply try again later.
    Display* const display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return false;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    bool sent = false;
    // Looks only at direct children of the root, which is enough where no window manager wraps
    // windows in frames. If the query fails, count stays 0 and the loop is skipped.
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count && !sent; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        // Success is also returned for a window without the property; value is then null, hence
        // the second test.
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &value) == Success && value != nullptr) {
            // Xlib hands out 32-bit properties as an array of long, which is 8 bytes on 64-bit
            // systems, so the value must be read as unsigned long.
            if (items == 1 && pid_t(*reinterpret_cast<unsigned long*>(value)) == pid) {
                XEvent event{};
                event.xclient.type = ClientMessage;
                event.xclient.window = children[i];
                event.xclient.message_type = protocols;
                event.xclient.format = 32;
                event.xclient.data.l[0] = long(deleteWindow);
                event.xclient.data.l[1] = CurrentTime;
                // With an empty event mask the server delivers the event to the client that
                // created the window, here the program itself.
                XSendEvent(display, children[i], False, NoEventMask, &event);
                sent = true;
            }
            XFree(value);
        }
    }
    if (children != nullptr) XFree(children);
    // Closing the connection also flushes it, so the event is on its way to the server when the
    // function returns.
    XCloseDisplay(display);
    return sent;
}

TEST(RealTime, ClosingTheWindowOrTerminatingEndsWithStatus0) {
    // A display of its own: keys other tests send to their windows cannot reach this one.
    const testsupport::PrivateDisplay display;
    ASSERT_TRUE(display.ready());
    for (const bool terminate : {false, true}) {
        const std::string outputPath = showprocess::outputFileFor(terminate ? "term" : "close");
        const pid_t pid = showprocess::startProgram({zentharPath(), "--windowed", "--no-music", "--dialogs=no"},
                                                    {"SDL_AUDIODRIVER=dummy", "DISPLAY=" + display.name}, outputPath);
        bool closed = false;
        // At most 600 turns of 0.1 s, about a minute. Nothing is sent in the first 40, which gives
        // the show about 4 s to start.
        for (int attempt = 0; attempt < 600 && !closed; ++attempt) {
            usleep(100000);
            if (terminate) {
                // The signal is sent once, on turn 40. If that fails, the loop runs out and closed
                // stays false.
                closed = attempt == 40 && kill(pid, SIGTERM) == 0;
            } else {
                // Tried again on each later turn, since the window may take longer than 4 s to
                // appear.
                closed = attempt >= 40 && sendDeleteWindow(display.name, pid);
            }
        }
        // Waits before any expectation is checked, so the process is dealt with even if closing
        // failed, and its output is there for the messages.
        const ProgramRun run = showprocess::waitForProgram(pid, outputPath, 60.0);
        EXPECT_TRUE(closed) << run.output;
        EXPECT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 0) << (terminate ? "SIGTERM: " : "close: ") << run.output;
        EXPECT_EQ(run.output.find("SHUTDOWN ERROR"), std::string::npos) << run.output;
    }
}

TEST(Fullscreen, RefusedModeWithDialogsNoClosesWithoutAWindow) {
    // 1024 x 768 offers no 800 x 600 mode.
    const ProgramRun run = runOnOwnDisplay("1024x768x24", R"sh(
        "$ZENTHAR" --no-music --dialogs=no; echo "STATUS=$?"
    )sh");
    EXPECT_NE(run.output.find("The Requested Fullscreen Mode Is Not Supported By\nYour Video Card."), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("ERROR: Program Will Now Close."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("STATUS=0"), std::string::npos) << run.output;
    // Before the question, a line names the way to fullscreen without a mode switch.
    EXPECT_LT(run.output.find("--size=desktop"), run.output.find("The Requested Fullscreen Mode")) << run.output;
}

// The defaults mark values that were not found: -1 fails the tests' check for a mouse position,
// and -1000 lies far from what either mapping gives on these screens.
struct StatusLine {
    double pointerX = -1000.0;
    int mouseX = -1;
};

// The cursor where the status line was read, and the "X:" value of that line.
StatusLine statusLine(const std::string& output) {
    StatusLine line;
    const size_t title = output.find("TITLE=X:");
    // Skips the 8 characters of "TITLE=X:"; strtod passes over blanks and stops after the number.
    if (title != std::string::npos) line.pointerX = std::strtod(output.c_str() + title + 8, nullptr);
    // The added line break lets "X=" match at the very start of the output too, while requiring it
    // to begin a line.
    const std::string lines = "\n" + output;
    const size_t mouse = lines.find("\nX=");
    if (mouse != std::string::npos) line.mouseX = std::atoi(lines.c_str() + mouse + 3);
    return line;
}

TEST(Fullscreen, RefusedModeWithDialogsYesRunsWindowedAndTheAcceptedModeFullscreen) {
    // The status line's "X:" is the cursor through the windowed mapping (centre 400) or the
    // fullscreen one (centre 320): that is how it shows which mode the show believes it is in.
    const std::string script = std::string(R"sh(
        "$ZENTHAR" --no-music --dialogs=yes & pid=$!
    )sh") + waitForShow + R"sh(
        sleep 1
        xdotool getmouselocation --shell
        echo "TITLE=$(xdotool getwindowname $wid)"
        xdotool getwindowgeometry $wid
        kill -TERM $pid; wait $pid; echo "STATUS=$?"
    )sh";
    // One script serves both screens; only the screen size decides whether the fullscreen mode is
    // refused.
    const ProgramRun refused = runOnOwnDisplay("1024x768x24", script);
    EXPECT_NE(refused.output.find("Use Windowed Mode Instead?"), std::string::npos) << refused.output;
    const StatusLine windowed = statusLine(refused.output);
    ASSERT_GE(windowed.mouseX, 0) << refused.output;
    // A cursor at 512 must read (512 - 400) * 0.0125 = 1.4; the fullscreen mapping would give 5.4.
    // The two agree only at 256, where both give -1.8.
    EXPECT_NEAR(windowed.pointerX, (windowed.mouseX - 400) * 0.0125, 1e-4) << refused.output;
    EXPECT_NE(refused.output.find("STATUS=0"), std::string::npos) << refused.output;

    const ProgramRun accepted = runOnOwnDisplay("800x600x24", script);
    EXPECT_EQ(accepted.output.find("Use Windowed Mode Instead?"), std::string::npos) << accepted.output;
    const StatusLine fullscreen = statusLine(accepted.output);
    ASSERT_GE(fullscreen.mouseX, 0) << accepted.output;
    // A cursor at 400 must read (400 - 320) * 0.028125 = 2.25, where the windowed mapping would
    // give 0.
    EXPECT_NEAR(fullscreen.pointerX, (fullscreen.mouseX - 320) * 0.028125, 1e-4) << accepted.output;
    EXPECT_NE(accepted.output.find("Geometry: 800x600"), std::string::npos) << accepted.output;
    EXPECT_NE(accepted.output.find("STATUS=0"), std::string::npos) << accepted.output;
}

// A driver with nothing newer than OpenGL 2.1 makes no 3.3 core-profile context, and the show
// asks for nothing older: it says so and ends with status 1.
TEST(StartUp, WithoutACoreProfileContextTheShowSaysSoAndEnds) {
    const ProgramRun run = runProgram(
        {zentharPath(), "--windowed", "--no-music", "--dialogs=no"}, 60.0,
        {"MESA_GL_VERSION_OVERRIDE=2.1", "MESA_GLSL_VERSION_OVERRIDE=120"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("zenthar: the GL driver offers no OpenGL 3.3 core-profile context"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("GL error"), std::string::npos) << run.output;
}

// On a compatibility context (the developer's switch) the start-up check still refuses a
// driver whose shading language is older than the show's programs.
TEST(StartUp, WithoutFragmentProgramsTheShowRefusesToRun) {
    const ProgramRun run = runProgram(
        {zentharPath(), "--windowed", "--no-music", "--dialogs=no"}, 60.0,
        {"ZENTHAR_GL=compat", "MESA_GL_VERSION_OVERRIDE=2.1", "MESA_GLSL_VERSION_OVERRIDE=120"});   // older than the show's programs
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Quillon 3. Zenthar !  : Graphics card does not support fragment programs. \n \n"
                              "Cards supported are: \n-------------------------- \n NVidia Geforce FX+ \n"
                              " Radeon 9500+ \n \nProgram will now exit."),
              std::string::npos)
        << run.output;
}

}  // namespace

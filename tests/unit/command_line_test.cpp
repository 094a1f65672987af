// The command line: defaults untouched without options, each override, the refusals (status 2)
// and the paths that must survive the move into the program's folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/run_options.h"
#include "shell/command_line.h"

namespace {

// What one call of parseCommandLine leaves behind: its status, the options it filled in and the
// text of both streams. Each value starts from a fresh RunOptions, so a field the arguments do not
// touch still holds its default.
struct Parsed {
    int status = 0;
    RunOptions options;
    std::string out;
    std::string err;
};

// Puts a program name in front, because argv[0] is not an option: parse({"--windowed"}) passes a
// count of 2. The streams are local, so help text and refusals end up in the result instead of on
// the console. The array has no closing null pointer; its end is known by the count alone.
Parsed parse(std::initializer_list<const char*> arguments) {
    std::vector<const char*> argv = {"zenthar"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Parsed parsed;
    std::ostringstream out, err;
    parsed.status = parseCommandLine(int(argv.size()), argv.data(), parsed.options, out, err);
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

TEST(CommandLine, NoArgumentsRunsTheShowAsFixed) {
    const Parsed p = parse({});
    // ASSERT ends the test here if the line is refused, since the options of a refused line say
    // nothing about the defaults.
    ASSERT_EQ(p.status, runTheShow);
    EXPECT_TRUE(p.options.fullscreen);
    EXPECT_TRUE(p.options.musicEnabled);
    EXPECT_FALSE(p.options.mode640 || p.options.mode320 || p.options.brightenPass || p.options.timingLog);
    EXPECT_EQ(p.options.startPart, -4);
    EXPECT_FALSE(p.options.captureMode());
    EXPECT_EQ(p.options.dialogs, RunOptions::DialogAnswers::ask);
    // The built-in path stays exactly as written. Only a path given on the command line is made
    // absolute, as TimingLogWithAndWithoutPath shows.
    EXPECT_EQ(p.options.timingLogPath, "c://logs//Pellucid - post optimization 3.log");
}

TEST(CommandLine, ViewerOptions) {
    const Parsed plain = parse({});
    EXPECT_TRUE(plain.options.keys);
    EXPECT_FALSE(plain.options.desktopSize);
    const Parsed viewer = parse({"--size=desktop", "--loop=40.5:55"});
    ASSERT_EQ(viewer.status, runTheShow);
    // The desktop size is a flag of its own because frameWidth cannot tell it apart: the width is
    // 0 here and also when no size is given at all.
    EXPECT_TRUE(viewer.options.desktopSize && viewer.options.fullscreen);
    EXPECT_EQ(viewer.options.frameWidth, 0);   // the desktop's size, known once the display is open
    EXPECT_DOUBLE_EQ(viewer.options.loopFrom, 40.5);
    EXPECT_DOUBLE_EQ(viewer.options.loopTo, 55.0);
    EXPECT_FALSE(parse({"--no-keys"}).options.keys);
    // A capture has no keys at all.
    EXPECT_FALSE(parse({"--frame=3", "--out=a.png"}).options.keys);
}

TEST(CommandLine, RehearsalOverrides) {
    // Both modes are given on purpose: they are independent flags, and the parser keeps both
    // instead of choosing one or refusing the pair.
    const Parsed p = parse({"--windowed", "--mode640", "--mode320", "--no-music", "--brighten", "--start-part=2",
                            "--dialogs=no"});
    ASSERT_EQ(p.status, runTheShow) << p.err;
    EXPECT_FALSE(p.options.fullscreen);
    EXPECT_TRUE(p.options.mode640);
    EXPECT_TRUE(p.options.mode320);
    EXPECT_FALSE(p.options.musicEnabled);
    EXPECT_TRUE(p.options.brightenPass);
    EXPECT_EQ(p.options.startPart, 2);
    EXPECT_EQ(p.options.dialogs, RunOptions::DialogAnswers::no);
    EXPECT_FALSE(p.options.timingLog);
}

TEST(CommandLine, TimingLogWithAndWithoutPath) {
    // A value belongs to an option only through "=". The bare --timing-log must therefore leave
    // --windowed alone and not take it as its path, which is why fullscreen is checked below.
    const Parsed bare = parse({"--timing-log", "--windowed"});
    ASSERT_EQ(bare.status, runTheShow) << bare.err;
    EXPECT_TRUE(bare.options.timingLog);
    EXPECT_FALSE(bare.options.fullscreen);
    EXPECT_EQ(bare.options.timingLogPath, "c://logs//Pellucid - post optimization 3.log");

    const Parsed withPath = parse({"--timing-log=logs/run.log"});
    ASSERT_EQ(withPath.status, runTheShow) << withPath.err;
    EXPECT_TRUE(withPath.options.timingLog);
    // A relative path is tied to the directory that is current during parsing. Left relative, it
    // would point elsewhere once the program changes directory.
    EXPECT_EQ(withPath.options.timingLogPath, (std::filesystem::current_path() / "logs/run.log").string());
}

TEST(CommandLine, CaptureOptionsAndWhatCaptureImplies) {
    const Parsed p = parse({"--capture=frames", "--fps=10", "--from=5", "--to=7.5"});
    ASSERT_EQ(p.status, runTheShow) << p.err;
    EXPECT_TRUE(p.options.captureMode());
    EXPECT_EQ(p.options.captureDir, (std::filesystem::current_path() / "frames").string());
    EXPECT_EQ(p.options.fps, 10);
    EXPECT_DOUBLE_EQ(p.options.captureFrom, 5.0);
    EXPECT_DOUBLE_EQ(p.options.captureTo, 7.5);
    EXPECT_EQ(p.options.dialogs, RunOptions::DialogAnswers::yes);   // nobody is there to answer
    EXPECT_FALSE(p.options.fullscreen);                              // drawn offscreen

    const Parsed asked = parse({"--capture=/tmp/x", "--dialogs=no"});
    ASSERT_EQ(asked.status, runTheShow) << asked.err;
    EXPECT_EQ(asked.options.dialogs, RunOptions::DialogAnswers::no);   // an explicit answer stands
    // A path that is already absolute passes through unchanged.
    EXPECT_EQ(asked.options.captureDir, "/tmp/x");

    const Parsed frame = parse({"--frame=12.5", "--out=../shot.png"});
    ASSERT_EQ(frame.status, runTheShow) << frame.err;
    EXPECT_DOUBLE_EQ(frame.options.frameTime, 12.5);
    // The ".." has to be folded away, not just appended: from /a/b the result is /a/shot.png. A
    // plain join would give /a/b/../shot.png and fail this comparison of strings.
    EXPECT_EQ(frame.options.framePng, (std::filesystem::current_path().parent_path() / "shot.png").string());
}

// --to negative is the end of the show, as --help says; contact sheets up to the limits pass.
TEST(CommandLine, NegativeEndAndTheLargestContactSheets) {
    // The rule that the end must lie after the start has to let negative ends through, or 5 to -5
    // would be refused as backwards. Zero is an ordinary time, so --from=10 with --to=0 is refused
    // further down.
    const Parsed toEnd = parse({"--capture=frames", "--from=5", "--to=-5"});
    ASSERT_EQ(toEnd.status, runTheShow) << toEnd.err;
    EXPECT_LT(toEnd.options.captureTo, 0.0);
    // 1362 tiles of 800 x 600 frames: 227 rows, 32 692 pixels high; 2730 of 320 x 240, 32 764.
    const Parsed tallest = parse({"--contact-sheet=s.png", "--every=0.1489", "--fps=100"});
    EXPECT_EQ(tallest.status, runTheShow) << tallest.err;
    const Parsed smallFrames = parse({"--contact-sheet=s.png", "--every=0.0743", "--mode320", "--fps=1000"});
    EXPECT_EQ(smallFrames.status, runTheShow) << smallFrames.err;
    // Slightly closer tiles tip the sheet over the height limit. The show lasts about 202.8
    // seconds, so a step of 0.1485 gives 1366 tiles. At six to a row that takes 228 rows, one more
    // than the 227 above, which left only 76 pixels to spare. The tile count itself is still far
    // below 4000.
    const Parsed tooTall = parse({"--contact-sheet=s.png", "--every=0.1485"});
    EXPECT_EQ(tooTall.status, 2);
    EXPECT_NE(tooTall.err.find("at most 4000 tiles and 32768 pixels a side"), std::string::npos) << tooTall.err;
}

// Either side of the colon may be left out: a missing start becomes 0 and a missing end becomes
// -1, the negative value that stands for the end of the show. The colon itself is required once a
// value is given, so --benchmark=60 is among the refusals.
TEST(CommandLine, BenchmarkSpan) {
    struct Case {
        const char* argument;
        double from, to;
    };
    const Case cases[] = {
        {"--benchmark", 0.0, -1.0},
        {"--benchmark=30:60", 30.0, 60.0},
        {"--benchmark=30:", 30.0, -1.0},
        {"--benchmark=:12.5", 0.0, 12.5},
    };
    for (const Case& c : cases) {
        const Parsed p = parse({c.argument});
        ASSERT_EQ(p.status, runTheShow) << c.argument << ": " << p.err;
        EXPECT_TRUE(p.options.benchmark);
        // A benchmark counts as a capture although it names no output, so the rules for captures
        // apply to it too.
        EXPECT_TRUE(p.options.captureMode());
        EXPECT_DOUBLE_EQ(p.options.captureFrom, c.from) << c.argument;
        EXPECT_DOUBLE_EQ(p.options.captureTo, c.to) << c.argument;
        EXPECT_FALSE(p.options.profile);
    }
    const Parsed profiled = parse({"--benchmark=30:40", "--profile"});
    ASSERT_EQ(profiled.status, runTheShow) << profiled.err;
    EXPECT_TRUE(profiled.options.profile);
}

TEST(CommandLine, BadCommandLinesEndWithStatus2AndAReason) {
    // Several rows fix how a check must work. Comparisons with nan are false, so a test for "less
    // than zero" alone would let it pass. The width 1e3 would be within bounds as a number and is
    // refused for its form. With 1e-300 the tile count must be checked before it becomes an int.
    // And --start-part=-4 is refused in a capture although -4 is the default, so what counts is
    // that the option was given, not its value.
    const std::vector<std::vector<const char*>> cases = {
        {"--bogus"},
        {"stray"},
        {"--start-part=two"},
        {"--fps=0"},
        {"--fps=1001"},
        {"--capture=a", "--fps=abc"},
        {"--dialogs=maybe"},
        {"--frame=3"},                                // without --out
        {"--out=a.png"},                              // without --frame
        {"--capture=a", "--video=b.mp4"},             // two outputs
        {"--fps=30"},                                 // nothing to capture
        {"--from=3"},
        {"--capture=a", "--from=-1"},
        {"--capture=a", "--from=10", "--to=5"},
        {"--capture=a", "--from=5", "--to=5"},        // an empty span, also for the other captures
        {"--video=a.mp4", "--to=0"},
        {"--benchmark=60:60"},
        {"--capture=a", "--from=nan"},
        {"--capture=a", "--to=inf"},
        {"--frame=-2", "--out=a.png"},
        {"--frame=2", "--out=a.png", "--from=1"},
        {"--benchmark=60"},
        {"--benchmark=x:y"},
        {"--benchmark=60:30"},
        {"--capture=a", "--every=5"},
        {"--profile"},                                // nothing to profile
        {"--contact-sheet=s.png", "--every=0"},
        {"--size=800"},                               // sizes: not WxH, out of bounds, with a mode
        {"--size=x600"},
        {"--size=800x-600"},
        {"--size=1e3x600"},
        {"--size=15x600"},
        {"--size=800x8193"},
        {"--size=99999999999x600"},
        {"--size=1024x768", "--mode640"},
        {"--size=1024x768", "--mode320"},
        {"--video=a.mp4", "--size=801x600"},          // H.264 4:2:0 needs even sides
        {"--capture=a", "--jobs=0"},                  // workers and parts
        {"--capture=a", "--jobs=many"},
        {"--jobs=2"},
        {"--join=v.mp4"},                               // joins: parts needed, nothing to draw
        {"part1.mp4"},
        {"--capture=a", "part1.mp4"},
        {"--join=v.mp4", "--fps=30", "p1.mp4"},
        {"--join=v.mp4", "--video=w.mp4", "p1.mp4"},
        {"--join=v.mp4", "--size=1920x1080", "p1.mp4"},
        {"--capture=a", "--part=3/2"},
        {"--capture=a", "--part=0/2"},
        {"--capture=a", "--part=1"},
        {"--capture=a", "--jobs=2", "--part=1/2"},
        {"--contact-sheet=s.png", "--every=0.01"},      // 20281 tiles
        {"--contact-sheet=s.png", "--every=1e-300"},    // more tiles than an int holds
        {"--contact-sheet=s.png", "--every=0.1"},       // 2029 tiles, 48 708 pixels high
        {"--capture=a", "--start-part=1"},              // a capture takes its span from --from and --to
        {"--video=a.mp4", "--start-part=-4"},
        {"--capture=a", "--from=10", "--to=0"},
        {"--size=desktop", "--windowed"},               // the viewer's options: desktop is fullscreen,
        {"--size=desktop", "--capture=a"},              // none of them in a capture
        {"--frame=3", "--out=a.png", "--loop=1:2"},
        {"--capture=a", "--no-keys"},
        {"--loop=5"},                                   // a loop: two times, the first before the second,
        {"--loop=5:5"},                                 // both within the show
        {"--loop=6:5"},
        {"--loop=-1:5"},
        {"--loop=100:300"},
        {"--loop=a:b"},
        {"--loop=nan:5"},
        {"--loop=1:2", "--no-keys"},
        {"--loop=1:2", "--start-part=2"},
    };
    for (const auto& arguments : cases) {
        // Built by hand because parse() takes an initializer_list, which cannot be made from a
        // vector at run time.
        std::vector<const char*> argv = {"zenthar"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        RunOptions options;
        std::ostringstream out, err;
        const int status = parseCommandLine(int(argv.size()), argv.data(), options, out, err);
        std::string shown;
        for (const char* a : arguments) shown += std::string(a) + " ";
        EXPECT_EQ(status, 2) << shown;
        // Only the program's prefix is required, so the wording of a reason can change without
        // touching this table.
        EXPECT_NE(err.str().find("zenthar: "), std::string::npos) << shown;
    }
}

TEST(CommandLine, SizeSetsTheFrame) {
    EXPECT_EQ(parse({}).options.frameWidth, 0);
    // Both bounds are inclusive: 16 and 8192 pass here, while 15 and 8193 are refused above. Each
    // tuple deduces its text as const char*, which gives the list a single element type despite
    // the different string lengths.
    for (const auto& [text, width, height] : {std::tuple{"--size=16x16", 16, 16}, std::tuple{"--size=8192x8192", 8192, 8192},
                                              std::tuple{"--size=1920x1080", 1920, 1080}}) {
        const Parsed p = parse({"--capture=a", text});
        ASSERT_EQ(p.status, runTheShow) << text << p.err;
        EXPECT_EQ(p.options.frameWidth, width) << text;
        EXPECT_EQ(p.options.frameHeight, height) << text;
    }
    EXPECT_EQ(parse({"--windowed", "--size=1024x768"}).status, runTheShow);
}

TEST(CommandLine, JobsAndParts) {
    EXPECT_EQ(parse({"--capture=a"}).options.jobs, 1);
    EXPECT_EQ(parse({"--capture=a", "--jobs=6"}).options.jobs, 6);
    // "auto" is stored as 0. That value is free for it because a typed --jobs=0 is refused.
    EXPECT_EQ(parse({"--capture=a", "--jobs=auto"}).options.jobs, 0);
    const Parsed part = parse({"--capture=a", "--part=2/5"});
    ASSERT_EQ(part.status, runTheShow) << part.err;
    // Parts count from 1 and the index is stored as typed: 2/5 is the second of five, and 0/2 and
    // 3/2 are both refused.
    EXPECT_EQ(part.options.partIndex, 2);
    EXPECT_EQ(part.options.partCount, 5);
    EXPECT_EQ(parse({"--video=a.mp4", "--jobs=3"}).options.jobs, 3);
    EXPECT_EQ(parse({"--video=a.mp4", "--part=1/3"}).options.partCount, 3);

    // --join takes its part files as they come, made absolute as every other path.
    const Parsed join = parse({"--join=v.mp4", "--force", "--no-music", "p1.mp4", "/x/p2.mp4"});
    ASSERT_EQ(join.status, runTheShow) << join.err;
    EXPECT_EQ(join.options.joinFile, (std::filesystem::current_path() / "v.mp4").string());
    // Checked with ASSERT because the lines below index into the vector.
    ASSERT_EQ(join.options.joinParts.size(), 2u);
    EXPECT_EQ(join.options.joinParts[0], (std::filesystem::current_path() / "p1.mp4").string());
    EXPECT_EQ(join.options.joinParts[1], "/x/p2.mp4");
    // A join writes a file but draws no frames, so it is not a capture; options that shape the
    // drawing, such as --fps or --size, are refused beside it.
    EXPECT_FALSE(join.options.captureMode());
}

TEST(CommandLine, HelpListsEveryOptionWithItsDefault) {
    const Parsed p = parse({"--help"});
    EXPECT_EQ(p.status, 0);
    // The list is kept by hand, so a new option is checked against the help text only once it is
    // added here.
    for (const char* option : {"--windowed", "--mode640", "--mode320", "--no-music", "--brighten", "--timing-log",
                               "--start-part", "--capture", "--video", "--fps", "--from", "--to", "--frame", "--out",
                               "--dialogs", "--force", "--profile", "--benchmark", "--contact-sheet", "--every", "--size",
                               "--jobs", "--part", "--join", "--version"}) {
        EXPECT_NE(p.out.find(option), std::string::npos) << option;
    }
    // Defaults are looked for in the form "=value". Of these, -4 and ask are the ones the first
    // test reads from RunOptions, so changing either means changing both tests and the help text.
    for (const char* value : {"=60", "=-4", "=ask", "=5"}) EXPECT_NE(p.out.find(value), std::string::npos) << value;

    const Parsed version = parse({"--version"});
    // Like --help, this ends with status 0 and its text on the output stream; a refusal gives
    // status 2 and writes to the error stream.
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find(ZENTHAR_VERSION), std::string::npos);
}

}  // namespace

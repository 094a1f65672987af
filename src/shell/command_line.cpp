/*
 * Turns the command line into a RunOptions ready for the run, or into an exit status. CLI11 stores
 * plain values straight into the options; texts with a syntax of their own wait in locals until
 * the parse functions turn them into numbers. checkNames and checkCombination then judge the whole
 * set, and only after that are fullscreen, music, keys, dialogs and absolute paths settled. The
 * order matters, since the checks read what the parsers stored. A step that refuses its input
 * returns false with one sentence in problem, which goes to err with status 2.
 */
#include "shell/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>

#include "capture/contact_sheet.h"
#include "runtime/frame_driver.h"
#include "runtime/frame_layout.h"
#include "runtime/run_options.h"
#include "shell/show_window.h"

namespace {

// Upper bound of --fps: beyond it the frame step is too small for the show's clocks to mean much.
constexpr int maxFps = 1000;
// Upper bound of --jobs and of N in --part.
constexpr int maxJobs = 1000;
// A contact sheet beyond these is no longer a page anyone looks at, and costs gigabytes.
constexpr double maxSheetTiles = 4000;
constexpr double maxSheetSide = 32768;

// Tiles and height of the contact sheet the options ask for, counted in doubles: an --every
// far below a frame step gives more tiles than an int holds.
bool checkContactSheet(const RunOptions& options, std::string& problem) {
    // Relies on checkCombination having shown the times to be finite and the interval positive,
    // because the interval is a divisor below. A negative captureTo stands for the show's end, and
    // a later one is cut to it, so a large --to does not count tiles the show cannot fill.
    const double end = double(showEndTime);
    const double to = options.captureTo >= 0.0 ? std::min(options.captureTo, end) : end;
    // Both ends of the span count: 0 to 10 s every 5 s gives floor(2) + 1 = 3 tiles. The 1e-9
    // makes up for rounding: 0.3 / 0.1 comes out just below 3 in doubles, and without it the sheet
    // would be counted one tile short.
    const double tiles = std::floor((to - options.captureFrom) / options.contactSheetEvery + 1e-9) + 1.0;
    const WindowSize frame = windowSizeFor(options);
    const double height = ContactSheet::heightFor(tiles, frame.height);
    if (tiles <= maxSheetTiles && height <= maxSheetSide) return true;
    char text[300];
    std::snprintf(text, sizeof text,
                  "--every=%g asks for a contact sheet of %.6g tiles, %.6g pixels high; it holds at most %.0f tiles "
                  "and %.0f pixels a side: choose a larger --every or a shorter span",
                  options.contactSheetEvery, tiles, height, maxSheetTiles, maxSheetSide);
    problem = text;
    return false;
}

// An empty path must stay empty, because captureMode() takes a non-empty one as a sign that the
// option was given. The path is normalised by its text alone, so the file need not exist yet: from
// the folder /work, out/../a.png becomes /work/a.png.
std::string absolutePath(const std::string& path) {
    if (path.empty()) return path;
    return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
}

// "FROM:TO" with either side optional ("30:", ":60", "30:60").
bool parseSpan(const std::string& text, RunOptions& options, std::string& problem) {
    // A bare --benchmark comes with no span, so both ends keep the values they already have.
    if (text.empty()) return true;
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        problem = "--benchmark expects FROM:TO in seconds, got '" + text + "'";
        return false;
    }
    // An empty side leaves its value alone, which is what makes ":60" and "30:" work. Words such
    // as nan and inf are numbers to stod and pass here; the finite test in checkCombination
    // refuses them later.
    const auto parseSeconds = [&](const std::string& part, double& value) {
        if (part.empty()) return true;
        size_t used = 0;
        try {
            value = std::stod(part, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // stod stops quietly at the first character it cannot use: "12x" gives 12 with used at 2
        // of 3 characters, so comparing lengths catches the rest. This also refuses a second
        // colon, as "1:2:3" leaves "2:3" for the end.
        if (used != part.size() || used == 0) {
            problem = "--benchmark: '" + part + "' is not a number of seconds";
            return false;
        }
        return true;
    };
    return parseSeconds(text.substr(0, colon), options.captureFrom) &&
           parseSeconds(text.substr(colon + 1), options.captureTo);
}

// "FROM:TO" in show seconds, both given, FROM < TO, both within the show.
bool parseLoop(const std::string& text, RunOptions& options, std::string& problem) {
    // Unlike the span of --benchmark, neither side may be left out: stod throws on an empty part,
    // and that counts as a failure.
    const size_t colon = text.find(':');
    const auto seconds = [](const std::string& part, double& value) {
        size_t used = 0;
        try {
            value = std::stod(part, &used);
        } catch (const std::exception&) {
            return false;
        }
        // Infinity and NaN have to be refused here, since the list of times checked in
        // checkCombination does not include the loop's ends.
        return used == part.size() && std::isfinite(value);
    };
    // The colon is tested first because npos + 1 wraps to 0: without that test a plain "40" would
    // be read as both FROM and TO.
    if (colon == std::string::npos || !seconds(text.substr(0, colon), options.loopFrom) ||
        !seconds(text.substr(colon + 1), options.loopTo)) {
        problem = "--loop expects FROM:TO in seconds of show time, for example 40:55; got '" + text + "'";
        return false;
    }
    // An empty span is refused along with a reversed one, so a loop that gets through has a length
    // above zero. A TO equal to the show's end is still accepted.
    if (options.loopFrom < 0.0 || options.loopTo <= options.loopFrom || options.loopTo > double(showEndTime)) {
        char end[32];
        std::snprintf(end, sizeof end, "%.1f", double(showEndTime));
        problem = "--loop " + text + ": the span must start at 0 s or later, end after its start and by the show's end at " +
                  end + " s";
        return false;
    }
    return true;
}

// A whole number from 1 to limit, the whole text.
bool parseCount(const std::string& text, int limit, int& value) {
    // Six digits at most keep stoi clear of overflow, the largest value being 999999, and the
    // digits-only test shuts out signs, blanks and decimal points. Leading zeros are allowed:
    // "007" reads as 7.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // The value is stored before the range is tested, so after a false return it may hold a number
    // beyond limit.
    value = std::stoi(text);
    return value >= 1 && value <= limit;
}

bool parseJobs(const std::string& text, RunOptions& options, std::string& problem) {
    // auto is stored as 0, a number parseCount refuses, so a typed --jobs=0 is an error and cannot
    // be mistaken for auto.
    if (text == "auto") {
        options.jobs = 0;
        return true;
    }
    if (parseCount(text, maxJobs, options.jobs)) return true;
    problem = "--jobs expects a number of workers from 1 to " + std::to_string(maxJobs) + " or auto, got '" + text + "'";
    return false;
}

bool parsePart(const std::string& text, RunOptions& options, std::string& problem) {
    const size_t slash = text.find('/');
    // The comparison of K with N stands last because it needs both numbers parsed: "2/4" gives
    // partIndex 2 and partCount 4, while "5/4" passes both counts and fails only there.
    if (slash != std::string::npos && parseCount(text.substr(0, slash), maxJobs, options.partIndex) &&
        parseCount(text.substr(slash + 1), maxJobs, options.partCount) && options.partIndex <= options.partCount) {
        return true;
    }
    problem = "--part expects K/N with 1 <= K <= N <= " + std::to_string(maxJobs) + ", got '" + text + "'";
    return false;
}

// A file name with a line break or another control character cannot be listed for ffmpeg and
// garbles every message that names it: refused before anything is drawn.
bool checkNames(const RunOptions& options, std::string& problem) {
    const std::pair<const char*, const std::string*> names[] = {
        {"--capture", &options.captureDir}, {"--video", &options.videoFile},
        {"--out", &options.framePng},       {"--contact-sheet", &options.contactSheetFile},
        {"--join", &options.joinFile},      {"--timing-log", &options.timingLogPath},
    };
    const auto hasControl = [](const std::string& name) {
        // The cast matters where char is signed: the bytes of an accented letter in UTF-8 would be
        // negative there, count as below 0x20, and have an ordinary name refused.
        return std::any_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
    };
    for (const auto& [option, name] : names) {
        if (hasControl(*name)) {
            problem = std::string(option) + ": the file name holds a line break or another control character";
            return false;
        }
    }
    for (const std::string& part : options.joinParts) {
        if (hasControl(part)) {
            // The message does not quote the name, whose control character would break up the line
            // it is printed on.
            problem = "--join: a part's file name holds a line break or another control character";
            return false;
        }
    }
    return true;
}

// The rules CLI11 cannot express: which options go together, and sane numbers.
bool checkCombination(const CLI::App& app, const RunOptions& options, std::string& problem) {
    // Asks whether the option was typed, not whether its value differs from the default: --fps=60
    // without a capture is refused although 60 is the default.
    const auto given = [&](const char* name) { return app.count(name) > 0; };
    // Each test adds 0 or 1, so outputs is the number of capture kinds asked for; 0 means the
    // real-time show or a join.
    const int outputs = given("--capture") + given("--video") + given("--frame") + given("--benchmark") +
                        given("--contact-sheet");
    if (outputs > 1) {
        problem = "choose one of --capture, --video, --frame, --benchmark and --contact-sheet";
        return false;
    }
    // Comparing the two answers catches either option without the other.
    if (given("--frame") != given("--out")) {
        problem = "--frame=SECONDS and --out=FILE.png go together";
        return false;
    }
    if (outputs > 0 && given("--start-part")) {
        problem = "--start-part jumps the real-time show to a part; a capture takes its span from --from and --to";
        return false;
    }
    // A join is let through here because its own list below refuses most of these options and the
    // --every test another. --force is the one that remains usable with it.
    if (outputs == 0 && !given("--join")) {
        for (const char* name : {"--fps", "--from", "--to", "--every", "--force", "--profile"}) {
            if (given(name)) {
                problem = std::string(name) + " only applies to a capture (--capture, --video, --frame, "
                          "--benchmark or --contact-sheet)";
                return false;
            }
        }
    }
    if (given("--frame") && (given("--from") || given("--to"))) {
        problem = "--frame captures one frame: --from and --to do not apply";
        return false;
    }
    if (given("--every") && !given("--contact-sheet")) {
        problem = "--every only applies to --contact-sheet";
        return false;
    }
    // This has to come before the range tests below: comparisons with NaN are false, so a NaN
    // start would slip past a test for being below 0.
    const double times[] = {options.captureFrom, options.captureTo, options.frameTime, options.contactSheetEvery};
    for (const double time : times) {
        if (!std::isfinite(time)) {
            problem = "times must be finite numbers of seconds";
            return false;
        }
    }
    // frameTime is -1 by default, so its sign means something only when --frame was given.
    if (options.captureFrom < 0.0 || (given("--frame") && options.frameTime < 0.0)) {
        problem = "show times start at 0 seconds";
        return false;
    }
    // A negative end means the end of the show, for --to as for --benchmark.
    if (options.captureTo >= 0.0 && options.captureTo <= options.captureFrom) {
        problem = "the end of a capture must lie after its start";
        return false;
    }
    if ((given("--jobs") || given("--part")) && !given("--capture") && !given("--video")) {
        problem = "--jobs and --part apply to --capture and --video";
        return false;
    }
    if (given("--join")) {
        for (const char* name : {"--capture", "--video", "--frame", "--benchmark", "--contact-sheet", "--fps", "--from",
                                 "--to", "--size", "--jobs", "--part", "--start-part", "--windowed", "--mode640",
                                 "--mode320", "--brighten", "--timing-log", "--profile"}) {
            if (given(name)) {
                problem = std::string("--join puts part files together: ") + name + " does not apply";
                return false;
            }
        }
        // The parts are joined in the order typed, and nothing here sorts them.
        if (options.joinParts.empty()) {
            problem = "--join=OUT.mp4 needs the part files to join, in the order of their frames";
            return false;
        }
    } else if (!options.joinParts.empty()) {
        // The positional list collects bare words, so without --join a stray word on the command
        // line ends up here and not among the parse errors.
        problem = "unexpected argument '" + options.joinParts.front() + "' (part files go with --join=OUT.mp4)";
        return false;
    }
    // Presence decides here too, so even --jobs=1 is refused beside --part.
    if (given("--jobs") && given("--part")) {
        problem = "--jobs draws all parts of a capture: --part does not apply";
        return false;
    }
    if (options.desktopSize && (outputs > 0 || given("--join"))) {
        problem = "--size=desktop is for the real-time show: a capture takes --size=WIDTHxHEIGHT";
        return false;
    }
    if (options.desktopSize && given("--windowed")) {
        problem = "--size=desktop runs fullscreen: --windowed does not apply (F toggles a window in the show)";
        return false;
    }
    if ((given("--loop") || given("--no-keys")) && (outputs > 0 || given("--join"))) {
        problem = "--loop and --no-keys are for the real-time show: a capture takes its span from --from and --to";
        return false;
    }
    if (given("--loop") && given("--start-part")) {
        problem = "--loop starts the show at its span: --start-part does not apply";
        return false;
    }
    if (given("--loop") && given("--no-keys")) {
        problem = "--loop is one of the viewer's keys: --no-keys does not take it";
        return false;
    }
    if (given("--size") && (options.mode640 || options.mode320)) {
        problem = "--size sets the picture's size: --mode640 and --mode320 do not apply";
        return false;
    }
    // H.264 in 4:2:0 holds only even sizes.
    if (given("--video") && (options.frameWidth % 2 != 0 || options.frameHeight % 2 != 0)) {
        // Without --size both numbers are 0 and pass as even, leaving the modes' own size in
        // force. Still pictures may have odd sizes.
        problem = "--video needs an even width and height";
        return false;
    }
    if (given("--every") && options.contactSheetEvery <= 0.0) {
        problem = "--every must be a positive number of seconds";
        return false;
    }
    // Comes last because the tile count needs what the tests above establish: finite times, an end
    // after the start and an interval above zero.
    if (given("--contact-sheet")) return checkContactSheet(options, problem);
    return true;
}

}  // namespace

// Returns runTheShow when options are ready for a run, 0 once help or the version has been written
// to out, and 2 after a refusal on err. Parsing writes into options as it goes, so after a refusal
// they may be half filled and are not fit to run with. They must hold their defaults on entry,
// since options that are not typed leave their fields as they were.
int parseCommandLine(int argc, const char* const* argv, RunOptions& options, std::ostream& out,
                     std::ostream& err) {
    CLI::App app{"zenthar: a real-time audiovisual show. Without options it runs fullscreen 800 x 600 "
                 "with music, as the show is meant to be seen.",
                 "zenthar"};
    // Options take over these settings at the moment they are added, so this line must stay above
    // them. It makes the help text show the value a bound variable holds at that point as its
    // default.
    app.option_defaults()->always_capture_default();
    app.set_version_flag("--version", ZENTHAR_VERSION);

    // These hold the answers that do not fit a field as typed: negated flags, words to translate
    // and texts still to be parsed. Binding one straight to a field would skip its parse function
    // or reverse its sense.
    bool windowed = false;
    bool noMusic = false;
    std::string dialogs = "ask";
    std::string benchmarkSpan;
    std::string frameSize;
    std::string jobs = "1";
    std::string part;
    bool noKeys = false;
    std::string loopSpan;

    app.add_flag("--windowed", windowed, "Run in a window instead of fullscreen");
    app.add_flag("--mode640", options.mode640, "640 x 480 instead of 800 x 600");
    app.add_flag("--mode320", options.mode320, "320 x 240 (wins over --mode640)");
    app.add_option("--size", frameSize,
                   "Draw the show at this size (default 800x600): the picture keeps its 4:3 geometry; "
                   "a 16:9 size keeps the middle rows of the 4:3 picture of its width. desktop: fullscreen at "
                   "the desktop's own resolution, without a mode switch")
        ->type_name("WIDTHxHEIGHT|desktop");
    app.add_flag("--no-keys", noKeys, "No viewer keys (pause, seek, loop, key list): Esc and closing the window only");
    app.add_option("--loop", loopSpan, "Play FROM:TO seconds of show time over and over (L sets a loop in the show)")
        ->type_name("FROM:TO");
    app.add_option("--jobs", jobs,
                   "Worker processes that draw parts of a --capture or --video at once (auto: from the CPUs "
                   "and llvmpipe's threads)")
        ->type_name("N|auto");
    app.add_option("--part", part,
                   "Only the K-th of N equal parts of a --capture, or of a --video as a part file for --join "
                   "(to draw on other machines)")
        ->type_name("K/N");
    app.add_option("--join", options.joinFile,
                   "Join the part files of a video (made with --video and --part) into FILE, with the music")
        ->type_name("FILE");
    app.add_option("parts", options.joinParts, "With --join: the part files, in the order of their frames")
        ->type_name("PART");
    // Between the program and its own workers: a byte per frame kept, for the progress bar.
    app.add_option("--worker-progress", options.workerProgress)->group("");
    app.add_option("--worker-of", options.workerParent)->group("");
    app.add_flag("--no-music", noMusic, "No audio at all; the spectrum stays zero");
    app.add_flag("--brighten", options.brightenPass, "Lift every finished frame by a faint grey");
    // The path may be left out, so the stored text cannot tell whether a log is wanted; that is
    // read from the option's count after parsing.
    app.add_option("--timing-log", options.timingLogPath, "Write the frame-rate log at exit (optionally to PATH)")
        ->expected(0, 1)
        ->type_name("[PATH]");
    app.add_option("--start-part", options.startPart,
                   "Jump to a part of the show on the first frame (1: 32.2 s, 2: 74.1 s, 3: 130 s; negative: off)");
    app.add_option("--capture", options.captureDir, "Write every frame as a numbered PNG into DIR")->type_name("DIR");
    app.add_option("--video", options.videoFile, "Capture frames and music into an H.264 MP4 through ffmpeg")
        ->type_name("FILE");
    // The lower bound is needed as well as the upper one: a capture steps its clock by 1 / fps,
    // which 0 would make infinite.
    app.add_option("--fps", options.fps, "Frames per show second of a capture")->check(CLI::Range(1, maxFps));
    app.add_option("--from", options.captureFrom, "Show time in seconds where a capture starts");
    app.add_option("--to", options.captureTo, "Show time in seconds where a capture ends (negative: the end)");
    app.add_option("--frame", options.frameTime, "Capture the first frame at or after this show time")
        ->type_name("SECONDS");
    app.add_option("--out", options.framePng, "The PNG file of --frame")->type_name("FILE.png");
    app.add_option("--contact-sheet", options.contactSheetFile, "One PNG grid of small frames of the show")
        ->type_name("FILE.png");
    app.add_option("--every", options.contactSheetEvery, "Show seconds between contact-sheet frames");
    app.add_option("--benchmark", benchmarkSpan,
                   "Run the show (or FROM:TO seconds of it) offscreen as fast as possible and print frame rates")
        ->expected(0, 1)
        ->type_name("[FROM:TO]");
    app.add_flag("--force", options.force, "Overwrite existing capture output");
    app.add_flag("--profile", options.profile,
                 "With a capture or benchmark: print the time of each block and pass per 10 s of show time");
    // Other words are refused during parsing, so the code below need only translate yes and no;
    // ask is already the default of options.dialogs.
    app.add_option("--dialogs", dialogs, "Answer message boxes: ask shows them, yes or no answers without showing")
        ->check(CLI::IsMember({"ask", "yes", "no"}));

    // CLI11 reports help and version requests by exceptions that derive from ParseError. Their
    // handlers must stand before the general one, or asking for help would be printed as an error
    // and end with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion&) {
        out << "zenthar " << ZENTHAR_VERSION << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        err << "zenthar: " << error.what() << "\nRun with --help for the options.\n";
        return 2;
    }

    std::string problem;
    // The option's value is a span, so its presence alone turns the benchmark on. This must be set
    // before captureMode() is asked further down.
    options.benchmark = app.count("--benchmark") > 0;
    // Runs after --from and --to have been stored, so a side given in the span replaces them and
    // an empty one keeps them: --from=10 with --benchmark=:60 covers 10 to 60 s.
    if (options.benchmark && !parseSpan(benchmarkSpan, options, problem)) {
        err << "zenthar: " << problem << "\n";
        return 2;
    }
    // The word desktop is not a size and would fail parseFrameSize, so it is recognised first and
    // that call is skipped, which leaves frameWidth and frameHeight at 0.
    options.desktopSize = app.count("--size") > 0 && frameSize == "desktop";
    if (app.count("--loop") > 0 && !parseLoop(loopSpan, options, problem)) {
        err << "zenthar: " << problem << "\n";
        return 2;
    }
    if (app.count("--size") > 0 && !options.desktopSize &&
        !parseFrameSize(frameSize, options.frameWidth, options.frameHeight, problem)) {
        err << "zenthar: " << problem << "\n";
        return 2;
    }
    if (app.count("--jobs") > 0 && !parseJobs(jobs, options, problem)) {
        err << "zenthar: " << problem << "\n";
        return 2;
    }
    if (app.count("--part") > 0 && !parsePart(part, options, problem)) {
        err << "zenthar: " << problem << "\n";
        return 2;
    }
    // Both checks see the names as typed, before they are made absolute, so a message can quote
    // the user's own words. checkCombination also needs desktopSize and the parsed numbers from
    // above.
    if (!checkNames(options, problem) || !checkCombination(app, options, problem)) {
        err << "zenthar: " << problem << "\nRun with --help for the options.\n";
        return 2;
    }

    // A capture draws offscreen into a hidden window: it never changes the display mode.
    options.fullscreen = !windowed && !options.captureMode();
    options.musicEnabled = !noMusic;
    // The flag can only take keys away: where the platform's default is already false, leaving out
    // --no-keys does not bring them back.
    options.keys = options.keys && !noKeys && !options.captureMode();
    options.timingLog = app.count("--timing-log") > 0;
    if (dialogs == "yes") options.dialogs = RunOptions::DialogAnswers::yes;
    if (dialogs == "no") options.dialogs = RunOptions::DialogAnswers::no;
    // A capture runs unattended: questions are answered yes unless told otherwise.
    if (options.captureMode() && app.count("--dialogs") == 0) options.dialogs = RunOptions::DialogAnswers::yes;

    // Fixes relative names to the folder the program was called from, so a later change of working
    // folder cannot move the output. Names that were not given stay empty, and captureMode()
    // answers as before.
    options.captureDir = absolutePath(options.captureDir);
    options.videoFile = absolutePath(options.videoFile);
    options.framePng = absolutePath(options.framePng);
    options.contactSheetFile = absolutePath(options.contactSheetFile);
    options.joinFile = absolutePath(options.joinFile);
    for (std::string& path : options.joinParts) path = absolutePath(path);
    // The show's own log path stays as it is, relative to the program's folder.
    if (options.timingLogPath.empty()) options.timingLogPath = RunOptions{}.timingLogPath;
    // Any path other than the built-in one was typed by the user and is taken from the current
    // folder. The default is read from a fresh RunOptions, so a change to it in the struct needs
    // no change here.
    if (options.timingLogPath != RunOptions{}.timingLogPath) options.timingLogPath = absolutePath(options.timingLogPath);
    return runTheShow;
}

/*
 * Writes a part's place in the show as one line of text and reads it back, cuts a frame range into
 * parts along segment boundaries, and joins finished part files into one video. A join takes what
 * each file's comment claims from ffmpeg, holds it against the stream ffprobe finds, then checks
 * that neighbouring parts meet exactly. After that the files go to joinPieces, with music cut once
 * for the whole span. Failures travel up as a status with the reason in an error string, which
 * runVideoJoin prints. The music comes from the shared decoded track, so that must be loaded
 * before a join with sound.
 */
#include "capture/video_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "capture/capture.h"
#include "capture/video_encoder.h"
#include "platform/audio/audio.h"
#include "platform/system/process.h"
#include "platform/system/interrupts.h"
#include "runtime/frame_driver.h"
#include "runtime/frame_layout.h"
#include "runtime/music_service.h"
#include "runtime/run_options.h"

namespace fs = std::filesystem;

namespace {

// Serves both snprintf and sscanf, so the conversions must match the field types in both
// directions. Changing the text makes part files already written unreadable to --join. It holds
// none of the characters ffmpeg's metadata format escapes (= ; # and backslash), so it comes back
// from readPart's probe unaltered.
constexpr const char* commentFormat = "zenthar video part: frames %lld+%lld at %d fps, %dx%d, sound from sample %lld";

// Both ends are inclusive: first frame 151 with 150 frames gives "151-300".
std::string frameRange(const VideoPart& part) {
    return std::to_string(part.firstFrame) + "-" + std::to_string(part.firstFrame + part.frames - 1);
}

// What a part file says of itself; 1 when ffmpeg cannot read it, 2 when it is no part.
int readPart(const std::string& ffmpeg, const std::string& path, VideoPart& part, std::string& error) {
    // The error_code overloads keep a path that cannot be examined from throwing; it ends in the
    // message below instead.
    std::error_code ignored;
    if (!fs::is_regular_file(path, ignored)) {
        error = "cannot read the part " + path + ": " + (fs::exists(path, ignored) ? "not a regular file" : "no such file");
        return 1;
    }
    os::PipedProcess probe;
    // The ffmetadata output writes the file's tags to stdout as key=value lines, without decoding
    // any picture.
    if (!probe.start({ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-i", path, "-f", "ffmetadata", "pipe:1"},
                     error)) {
        return 1;
    }
    const os::ProcessEnd end = probe.finishUnlessInterrupted();
    const std::string said = probe.lastOutput();
    if (!end.succeeded()) {
        error = "cannot read the part " + path + " (ffmpeg: " + end.description + "): " + os::lastLinesOf(said, 2);
        return 1;
    }
    std::stringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        // The 8 is the length of "comment=". A comment that does not parse is passed over and the
        // search goes on, so a foreign comment ends in status 2, not 1.
        if (line.rfind("comment=", 0) == 0 && parsePartComment(line.substr(8), part)) return 0;
    }
    error = path + " is not a video part (one made by --video with --part=K/N)";
    return 2;
}



// The highest frame rate a capture takes (--fps).
constexpr int maxPartFps = 1000;

// The show's last frame at fps: a part lies within frames 1 to this one.
long long lastShowFrame(int fps) { return (long long)std::floor(double(showEndTime) * fps + 1e-6); }

// What ffprobe finds in a file: its container and the streams in it.
struct ProbedStreams {
    // ffprobe gives a comma-separated list of names here, such as "mov,mp4,m4a", not a single one.
    std::string format;
    int streams = 0;
    std::string codecType;   // of the first stream
    std::string codec;
    int width = 0;
    int height = 0;
    std::string rate;        // "30/1"
    // Stays -1 when no count is reported, which matches no part, since a parsed part has at least
    // one frame.
    long long packets = -1;
};

// The stream a part file really holds; 1 with the reason when ffprobe cannot read it.
int probePart(const std::string& path, ProbedStreams& found, std::string& error) {
    const std::string ffprobe = os::findProgramOnPath("ffprobe");
    if (ffprobe.empty()) {
        error = "--join needs ffprobe on PATH (" + std::string(os::ffmpegInstallHint()) + ") to check the parts";
        return 1;
    }
    os::PipedProcess probe;
    // Packets are counted by reading through the file without decoding it; in an H.264 stream in
    // MP4 each packet is one frame, so the count can stand for the frames.
    if (!probe.start({ffprobe, "-v", "error", "-count_packets", "-show_entries",
                      "format=format_name:stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_packets",
                      "-of", "default", path},
                     error)) {
        return 1;
    }
    const os::ProcessEnd end = probe.finishUnlessInterrupted();
    const std::string said = probe.keptOutput();
    if (!end.succeeded()) {
        error = "cannot read the part " + path + " (ffprobe: " + end.description + "): " + os::lastLinesOf(said, 2);
        return 1;
    }
    std::stringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        if (line == "[STREAM]") ++found.streams;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        // Taken before the stream test below, because the container's name stands outside the
        // [STREAM] blocks.
        if (key == "format_name") found.format = value;
        // Keeps the first stream's values when more streams follow; the later ones only raise the
        // count, which streamMisfit then refuses.
        if (found.streams != 1) continue;
        if (key == "codec_type") found.codecType = value;
        if (key == "codec_name") found.codec = value;
        if (key == "width") found.width = std::atoi(value.c_str());
        if (key == "height") found.height = std::atoi(value.c_str());
        if (key == "r_frame_rate") found.rate = value;
        if (key == "nb_read_packets") found.packets = std::atoll(value.c_str());
    }
    return 0;
}

// Why the stream in the file is not the one its comment describes; empty when it is.
std::string streamMisfit(const ProbedStreams& found, const VideoPart& part) {
    // Opens the message with the comment's claim; the caller appends what the file really holds.
    const auto said = [&](const std::string& what) { return "its comment says " + what + ", the file holds "; };
    if (found.format.find("mp4") == std::string::npos) return "it is no MP4 file (" + found.format + ")";
    if (found.streams != 1 || found.codecType != "video" || found.codec != "h264") {
        return "a part holds one H.264 picture stream and no sound; the file holds " + std::to_string(found.streams) +
               " streams, the first " + found.codecType + " in " + found.codec;
    }
    if (found.width != part.width || found.height != part.height) {
        return said(std::to_string(part.width) + "x" + std::to_string(part.height)) + std::to_string(found.width) +
               "x" + std::to_string(found.height);
    }
    // Compared as text: 30 fps must read "30/1", so a rate such as "30000/1001" is refused rather
    // than rounded.
    if (found.rate != std::to_string(part.fps) + "/1") return said(std::to_string(part.fps) + " fps") + found.rate + " fps";
    if (found.packets != part.frames) {
        return said(std::to_string(part.frames) + " frames") + std::to_string(found.packets);
    }
    return {};
}

// A part file whose comment is one of ours, and whose stream is the one the comment describes.
int readCheckedPart(const std::string& ffmpeg, const std::string& path, VideoPart& part, std::string& error) {
    // The comment has to be read first, as it supplies the values the probed stream is measured
    // against.
    if (const int status = readPart(ffmpeg, path, part, error); status != 0) return status;
    ProbedStreams found;
    if (const int status = probePart(path, found, error); status != 0) return status;
    const std::string misfit = streamMisfit(found, part);
    if (misfit.empty()) return 0;
    error = path + " is not the video part its comment describes: " + misfit;
    return 2;
}

}  // namespace

std::string partComment(const VideoPart& part) {
    // The fixed text takes 59 characters and the six numbers at most 93, so even extreme values
    // fit untruncated.
    char text[200];
    std::snprintf(text, sizeof text, commentFormat, part.firstFrame, part.frames, part.fps, part.width, part.height,
                  part.firstSample);
    return text;
}

bool parsePartComment(const std::string& text, VideoPart& part) {
    VideoPart read;
    // sscanf alone would also take "007", extra spaces or trailing text. Writing the numbers out
    // again and comparing with the input, below, refuses all of these.
    if (std::sscanf(text.c_str(), commentFormat, &read.firstFrame, &read.frames, &read.fps, &read.width, &read.height,
                    &read.firstSample) != 6) {
        return false;
    }
    // The whole text, and numbers that lie within the show: whatever else a comment claims, no
    // part asks for more frames, pixels or sound than a capture makes.
    if (partComment(read) != text || read.fps < 1 || read.fps > maxPartFps || read.width < minFrameSide ||
        read.width > maxFrameSide || read.height < minFrameSide || read.height > maxFrameSide ||
        read.firstFrame < 1 || read.frames < 1 || read.firstFrame > lastShowFrame(read.fps) ||
        read.frames > lastShowFrame(read.fps) - read.firstFrame + 1 || read.firstSample < 0 ||
        read.firstSample > (long long)std::ceil(double(showEndTime) * musicSampleRate)) {
        return false;
    }
    // Assigned only after every check, so on false the caller's part is unchanged.
    part = read;
    return true;
}

// Counts partly covered segments too: with 150 frames to a segment, frames 100 to 320 lie in
// segments 0 to 2, which makes 3.
long long segmentsTouched(long long first, long long last, int fps) {
    if (last < first) return 0;
    return last / segmentFrames(fps) - first / segmentFrames(fps) + 1;
}

// Needs parts of at least 1 and part within 1..parts. Frames 1 to 1000 at 30 fps touch 7 segments
// of 150 frames; in 3 parts they become 1-299, 300-599 and 600-1000.
FrameSpan videoPartFrames(long long first, long long last, int fps, int part, int parts) {
    const long long length = segmentFrames(fps);
    const long long firstSegment = first / length;
    const long long segments = segmentsTouched(first, last, fps);
    // Multiplying before dividing makes one part's end the next one's start, so no segment is lost
    // or drawn twice. With more parts than segments some parts come out empty, their last frame
    // below their first.
    const long long from = firstSegment + segments * (part - 1) / parts;
    const long long to = firstSegment + segments * part / parts;   // the segment after the part
    // The clamps matter in the outer segments, which the requested range may cover only partly.
    return FrameSpan{std::max(first, from * length), std::min(last, to * length - 1)};
}

// paths and parts run in parallel. Comparing neighbours is enough, since equal rates and sizes
// carry along the row; a single part always fits.
std::string partsMisfit(const std::vector<std::string>& paths, const std::vector<VideoPart>& parts) {
    for (size_t i = 1; i < parts.size(); ++i) {
        const VideoPart& before = parts[i - 1];
        const VideoPart& part = parts[i];
        const std::string names = paths[i - 1] + " (frames " + frameRange(before) + ") and " + paths[i] + " (frames " +
                                  frameRange(part) + ")";
        if (part.fps != before.fps) {
            return names + " have different frame rates (" + std::to_string(before.fps) + " and " +
                   std::to_string(part.fps) + " fps)";
        }
        if (part.width != before.width || part.height != before.height) {
            return names + " have different sizes (" + std::to_string(before.width) + "x" + std::to_string(before.height) +
                   " and " + std::to_string(part.width) + "x" + std::to_string(part.height) + ")";
        }
        // The first frame after the earlier part: 1 + 150 gives 151, the only start that neither
        // overlaps nor leaves a gap.
        const long long end = before.firstFrame + before.frames;
        // Tested before the overlap, which would otherwise be the reason given for swapped parts.
        // The same part given twice has equal starts and is reported as overlapping.
        if (part.firstFrame < before.firstFrame) return names + " are in the wrong order: give the parts in the order of their frames";
        if (part.firstFrame < end) return names + " overlap";
        if (part.firstFrame > end) {
            return names + " leave a gap: frames " + std::to_string(end) + "-" + std::to_string(part.firstFrame - 1) +
                   " are in no part";
        }
    }
    return {};
}

std::vector<short> trackSamples(long long firstSample, long long frames, int fps) {
    const audio::DecodedTrack& track = audio::decodedTrack();
    // Rounded once for the whole span, so no error builds up per frame: at 44100 Hz, 7 frames at
    // 1000 fps are 308.7 samples and give 309, where rounding each frame would give 308.
    const long long count = (long long)std::llround(double(frames) * musicSampleRate / fps);
    // Zero-filled, so positions the loop skips as outside the track stay silent.
    std::vector<short> samples(size_t(std::max(0LL, count)) * 2, 0);
    for (long long i = 0; i < count; ++i) {
        const long long source = firstSample + i;
        if (source < 0 || source >= track.frameCount) continue;
        for (int channel = 0; channel < 2; ++channel) {
            // The remainder sends a mono track's one channel to both sides; of a track with more
            // than two channels the first two are used.
            samples[size_t(i) * 2 + channel] = track.samples[size_t(source) * track.channels + channel % track.channels];
        }
    }
    return samples;
}

// Expects at least one path, because the first part sets the frame rate and where the sound
// starts. Every part is checked before anything is joined, and the first bad one ends the run with
// its own status.
int joinPartFiles(const std::vector<std::string>& paths, bool withMusic, const std::string& outputPath,
                  std::string& error) {
    const std::string ffmpeg = findFfmpeg();
    std::vector<VideoPart> parts(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        const int status = readCheckedPart(ffmpeg, paths[i], parts[i], error);
        if (status != 0) return status;
    }
    error = partsMisfit(paths, parts);
    if (!error.empty()) return 2;
    std::vector<VideoPiece> pieces;
    long long frames = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        // Made absolute because ffmpeg resolves relative entries of a concat list against the
        // list's folder, not the working directory.
        pieces.push_back(VideoPiece{fs::absolute(paths[i]).string(), parts[i].frames});
        frames += parts[i].frames;
    }
    const std::vector<short> music =
        withMusic ? trackSamples(parts.front().firstSample, frames, parts.front().fps) : std::vector<short>{};
    // The vector holds two shorts per sample frame, hence the halved size. A null pointer asks for
    // a video without sound, and the final true lets an interrupt end the join.
    if (joinPieces(ffmpeg, pieces, parts.front().fps, withMusic ? music.data() : nullptr, (long long)music.size() / 2,
                   {}, outputPath, error, true)) {
        return 0;
    }
    // An interrupt also makes the join fail, so its status takes precedence over the general 1.
    return os::interruptStatus() != 0 ? os::interruptStatus() : 1;
}

int runVideoJoin(const RunOptions& options) {
    if (findFfmpeg().empty()) {
        std::fprintf(stderr, "zenthar: --join needs ffmpeg on PATH (%s); nothing was joined\n", os::ffmpegInstallHint());
        return 1;
    }
    if (!prepareOutputFile(options.joinFile, options.force)) return 1;
    std::string error;
    // trackSamples reads the shared track, so it is loaded before the join; without music this
    // step is skipped.
    if (options.musicEnabled && !loadMusicTrack(error)) {
        std::fprintf(stderr, "zenthar: %s\n", error.c_str());
        return 1;
    }
    const int status = joinPartFiles(options.joinParts, options.musicEnabled, options.joinFile, error);
    // Checked ahead of status, so that a join cut short is reported as interrupted and not with
    // the error its stopped child process left behind.
    if (os::interruptStatus() != 0) {
        std::fprintf(stderr, "zenthar: interrupted; nothing was written to %s\n", options.joinFile.c_str());
        return os::interruptStatus();
    }
    if (status != 0) {
        std::fprintf(stderr, "zenthar: %s; nothing was written to %s\n", error.c_str(), options.joinFile.c_str());
        return status;
    }
    std::fprintf(stderr, "zenthar: %zu parts joined into %s\n", options.joinParts.size(), options.joinFile.c_str());
    return 0;
}

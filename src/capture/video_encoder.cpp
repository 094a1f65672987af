#include "capture/video_encoder.h"

#include <cmath>
#include <cstdio>
#include <sstream>

std::string findFfmpeg() { return os::findProgramOnPath("ffmpeg"); }

// At 30 fps this is 150, so frames 0-149 are segment 0 and frame 150 starts segment 1. The fps
// must be at least 1, since callers divide by the result.
long long segmentFrames(int fps) { return 5LL * fps; }

namespace {

std::vector<std::string> commonArguments(const std::string& ffmpeg) {
    // -y: the output is our own pending file, created empty for ffmpeg to fill.
    return {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-y"};
}

// "what (how it ended): its last lines", for a failed ffmpeg run.
std::string quoted(const std::string& what, const os::ProcessEnd& end, const os::PipedProcess& process) {
    std::string lines;
    std::stringstream said(process.lastOutput());
    // Each line ffmpeg said goes on an indented line of its own under the message.
    for (std::string line; std::getline(said, line);) lines += "\n  " + line;
    return what + " (" + end.description + ")" + (lines.empty() ? ", saying nothing" : ":" + lines);
}

// A path as a quoted word of a concat list: inside single quotes, a quote is '\''.
std::string listWord(const std::string& path) {
    std::string word = "'";
    // The name it's becomes 'it'\''s': the quote closes, an escaped quote follows, and a new quote
    // opens.
    for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

}  // namespace

std::vector<std::string> pictureArguments(const std::string& ffmpeg, int width, int height, int fps,
                                          const std::string& outputPath) {
    std::vector<std::string> arguments = commonArguments(ffmpeg);
    // Raw video carries no header, so format, size and rate must stand before -i, where they
    // describe the input. A wrong size would shift every following frame, as ffmpeg cuts the pipe
    // by byte count.
    arguments.insert(arguments.end(), {"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size",
                                       std::to_string(width) + "x" + std::to_string(height), "-framerate",
                                       std::to_string(fps), "-i", "pipe:0"});
    // GL reads the frame bottom row first. No B-frames: every frame is stored in its own order,
    // so segments of any length follow each other without shifted decoding times.
    arguments.insert(arguments.end(), {"-vf", "vflip", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18",
                                       "-bf", "0", "-pix_fmt", "yuv420p", "-threads", "1", "-f", "mp4", outputPath});
    return arguments;
}

std::vector<std::string> joinArguments(const std::string& ffmpeg, const std::string& listPath, bool withMusic,
                                       const std::string& comment, const std::string& outputPath) {
    std::vector<std::string> arguments = commonArguments(ffmpeg);
    arguments.insert(arguments.end(), {"-f", "concat", "-safe", "0", "-i", listPath});
    if (withMusic) arguments.insert(arguments.end(), {"-f", "s16le", "-ar", "44100", "-ac", "2", "-i", "pipe:0"});
    arguments.insert(arguments.end(), {"-map", "0:v"});
    if (withMusic) arguments.insert(arguments.end(), {"-map", "1:a"});
    arguments.insert(arguments.end(), {"-c:v", "copy"});
    if (withMusic) arguments.insert(arguments.end(), {"-c:a", "aac", "-b:a", "256k"});
    arguments.insert(arguments.end(), {"-map_metadata", "-1"});
    if (!comment.empty()) arguments.insert(arguments.end(), {"-metadata", "comment=" + comment});
    // No bit-rate box: its figures depend on how the pictures reached the join (one run, or part
    // files joined again), and without it the same frames give the same file whoever drew them.
    arguments.insert(arguments.end(), {"-movflags", "+faststart", "-write_btrt", "0", "-f", "mp4", outputPath});
    return arguments;
}

std::string concatList(const std::vector<VideoPiece>& pieces, int fps, std::string& error) {
    std::string list = "ffconcat version 1.0\n";
    // The list counts in microseconds: each duration is the difference of rounded start times.
    const auto microseconds = [fps](long long frames) { return (long long)std::llround(double(frames) * 1e6 / fps); };
    long long start = 0;
    for (const VideoPiece& piece : pieces) {
        // A line break would end the file line early and turn the rest of the name into a
        // directive.
        if (piece.path.find_first_of("\r\n") != std::string::npos) {
            error = "cannot join a file whose name holds a line break: " + piece.path;
            return {};
        }
        // Three one-frame pieces at 60 fps start at 0, 16667 and 33333 and end at 50000, giving
        // durations 16667, 16666 and 16667. Rounding each piece alone would give 50001.
        const long long duration = microseconds(start + piece.frames) - microseconds(start);
        char seconds[48];
        std::snprintf(seconds, sizeof seconds, "%lld.%06lld", duration / 1000000, duration % 1000000);
        list += "file " + listWord(piece.path) + "\nduration " + seconds + "\n";
        start += piece.frames;
    }
    return list;
}

bool joinPieces(const std::string& ffmpeg, const std::vector<VideoPiece>& pieces, int fps, const short* samples,
                long long sampleFrames, const std::string& comment, const std::string& outputPath,
                std::string& error, bool interruptible) {
    const std::string text = concatList(pieces, fps, error);
    if (text.empty()) return false;
    PendingFile list, output;
    if (!list.create(outputPath, error)) return false;
    if (std::fwrite(text.data(), 1, text.size(), list.stream()) != text.size()) {
        error = systemFailure(list.temporaryPath());
        return false;
    }
    if (!list.closeStream(error) || !output.create(outputPath, error) || !output.closeStream(error)) return false;
    const bool withMusic = samples != nullptr;
    os::PipedProcess join;
    if (!join.start(joinArguments(ffmpeg, list.temporaryPath(), withMusic, comment, output.temporaryPath()), error)) {
        return false;
    }
    // A join that stops reading early shows up in its status below.
    if (withMusic) join.write(samples, size_t(sampleFrames) * 2 * sizeof(short));
    const os::ProcessEnd end = interruptible ? join.finishUnlessInterrupted() : join.finish();
    if (!end.succeeded()) {
        error = quoted(withMusic ? "ffmpeg failed to add the music" : "ffmpeg failed to join the pictures", end, join);
        return false;
    }
    return output.commit(error);
}

bool VideoEncoder::open(const std::string& ffmpeg, int width, int height, int fps, const std::string& outputPath,
                        std::string& error) {
    abandon();
    ffmpeg_ = ffmpeg;
    outputPath_ = outputPath;
    width_ = width;
    height_ = height;
    fps_ = fps;
    // Zero also tells writeFrame to accept any number for the first frame, so a capture may begin
    // in the middle of the show.
    frames_ = 0;
    // The output's name is tried now, so that a folder that cannot take it fails before any frame.
    PendingFile probe;
    // The probe is never committed and removes its trial file when open returns.
    if (!probe.create(outputPath, error)) return false;
    open_ = true;
    return true;
}

bool VideoEncoder::writeFrame(long long frame, const unsigned char* rgb, size_t size, std::string& error) {
    if (!open_) {
        error = "the video is not open";
        return false;
    }
    if (frames_ > 0 && frame != nextFrame_) {
        error = "frame " + std::to_string(frame) + " follows frame " + std::to_string(nextFrame_ - 1);
        abandon();
        return false;
    }
    // At 30 fps a capture from frame 100 gets segments 100-149, 150-299 and so on: the first may
    // be short, but later ones start on multiples of 150.
    if (encoder_.running() && frame % segmentFrames(fps_) == 0 && !endSegment(error)) return false;
    if (!encoder_.running()) {
        // A PendingFile can be neither copied nor moved, so the vector holds pointers. Until the
        // push below, a failed start removes the file through this local owner.
        auto segment = std::make_unique<PendingFile>();
        if (!segment->create(outputPath_, error) || !segment->closeStream(error) ||
            !encoder_.start(pictureArguments(ffmpeg_, width_, height_, fps_, segment->temporaryPath()), error)) {
            abandon();
            return false;
        }
        segments_.push_back(std::move(segment));
        // Kept in step with segments_: entry i counts the frames of segment i, and finish turns
        // that count into a duration.
        segmentLengths_.push_back(0);
    }
    if (!encoder_.write(rgb, size)) {
        // It ended on its own: wait for it, so that its status and last words are known.
        const os::ProcessEnd end = encoder_.finish();
        return failure("ffmpeg stopped taking frames", end, error);
    }
    frames_ += 1;
    nextFrame_ = frame + 1;
    segmentLengths_.back() += 1;
    return true;
}

bool VideoEncoder::endSegment(std::string& error) {
    const os::ProcessEnd end = encoder_.finish();
    return end.succeeded() || failure("ffmpeg failed", end, error);
}

bool VideoEncoder::failure(const std::string& what, const os::ProcessEnd& end, std::string& error) {
    // The message is built before abandon, which resets the state. The result is always false, so
    // callers can return it directly.
    error = quoted(what, end, encoder_);
    abandon();
    return false;
}

bool VideoEncoder::finish(const short* samples, long long sampleFrames, const std::string& comment,
                          std::string& error) {
    if (!open_ || segments_.empty()) {
        error = "no frame was encoded";
        abandon();
        return false;
    }
    if (encoder_.running() && !endSegment(error)) return false;
    std::vector<VideoPiece> pieces;
    // The segments must stay in place until joinPieces returns, since ffmpeg reads them by these
    // temporary paths.
    for (size_t i = 0; i < segments_.size(); ++i) pieces.push_back(VideoPiece{segments_[i]->temporaryPath(), segmentLengths_[i]});
    const bool joined = joinPieces(ffmpeg_, pieces, fps_, samples, sampleFrames, comment, outputPath_, error);
    // Runs whether the join worked or not: it removes the segments, while a committed output is no
    // longer theirs to remove.
    abandon();
    return joined;
}

void VideoEncoder::abandon() {
    // ffmpeg is stopped before its file is deleted. The frame count is left alone, so
    // framesWritten still answers until the next open.
    if (encoder_.running()) encoder_.stop();
    segments_.clear();   // each segment's file goes with it
    segmentLengths_.clear();
    open_ = false;
}

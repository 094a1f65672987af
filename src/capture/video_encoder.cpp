#include "capture/video_encoder.h"

#include <sstream>

std::string findFfmpeg() { return os::findProgramOnPath("ffmpeg"); }

namespace {

std::vector<std::string> commonArguments(const std::string& ffmpeg) {
    // -y: the output is our own pending file, created empty for ffmpeg to fill.
    return {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-y"};
}

}  // namespace

std::vector<std::string> pictureArguments(const std::string& ffmpeg, int width, int height, int fps,
                                          const std::string& outputPath, bool finished) {
    std::vector<std::string> arguments = commonArguments(ffmpeg);
    arguments.insert(arguments.end(), {"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size",
                                       std::to_string(width) + "x" + std::to_string(height), "-framerate",
                                       std::to_string(fps), "-i", "pipe:0"});
    // GL reads the frame bottom row first.
    arguments.insert(arguments.end(), {"-vf", "vflip", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18",
                                       "-pix_fmt", "yuv420p"});
    if (finished) arguments.insert(arguments.end(), {"-movflags", "+faststart"});
    arguments.insert(arguments.end(), {"-f", "mp4", outputPath});
    return arguments;
}

std::vector<std::string> muxArguments(const std::string& ffmpeg, const std::string& picturePath,
                                      const std::string& outputPath) {
    std::vector<std::string> arguments = commonArguments(ffmpeg);
    arguments.insert(arguments.end(), {"-i", picturePath, "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", "pipe:0",
                                       "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", "256k",
                                       "-movflags", "+faststart", "-f", "mp4", outputPath});
    return arguments;
}

bool VideoEncoder::open(const std::string& ffmpeg, int width, int height, int fps, const std::string& outputPath,
                        bool withMusic, std::string& error) {
    ffmpeg_ = ffmpeg;
    withMusic_ = withMusic;
    frames_ = 0;
    if (!pictures_.create(outputPath, error) || !pictures_.closeStream(error)) return false;
    if (withMusic_ && (!output_.create(outputPath, error) || !output_.closeStream(error))) {
        pictures_.discard();
        return false;
    }
    if (!encoder_.start(pictureArguments(ffmpeg, width, height, fps, pictures_.temporaryPath(), !withMusic_), error)) {
        abandon();
        return false;
    }
    return true;
}

bool VideoEncoder::writeFrame(const unsigned char* rgb, size_t size, std::string& error) {
    if (!encoder_.write(rgb, size)) {
        // It ended on its own: wait for it, so that its status and last words are known.
        const os::ProcessEnd end = encoder_.finish();
        return failure("ffmpeg stopped taking frames", end, error);
    }
    frames_ += 1;
    return true;
}

bool VideoEncoder::failure(const std::string& what, const os::ProcessEnd& end, std::string& error) {
    std::string quoted;
    std::stringstream said(encoder_.lastOutput());
    for (std::string line; std::getline(said, line);) quoted += "\n  " + line;
    error = what + " (" + end.description + ")" + (quoted.empty() ? ", saying nothing" : ":" + quoted);
    abandon();
    return false;
}

bool VideoEncoder::finish(const short* samples, long long frames, std::string& error) {
    if (!encoder_.running()) {
        error = "ffmpeg is not running";
        abandon();
        return false;
    }
    const os::ProcessEnd pictures = encoder_.finish();
    if (!pictures.succeeded()) return failure("ffmpeg failed", pictures, error);
    if (!withMusic_) return pictures_.commit(error);

    if (!encoder_.start(muxArguments(ffmpeg_, pictures_.temporaryPath(), output_.temporaryPath()), error)) {
        abandon();
        return false;
    }
    // A mux that stops reading early shows up in its status below.
    encoder_.write(samples, size_t(frames) * 2 * sizeof(short));
    const os::ProcessEnd muxed = encoder_.finish();
    if (!muxed.succeeded()) return failure("ffmpeg failed to add the music", muxed, error);
    pictures_.discard();
    return output_.commit(error);
}

void VideoEncoder::abandon() {
    if (encoder_.running()) encoder_.stop();
    pictures_.discard();
    output_.discard();
}

#pragma once
// Video capture through ffmpeg, started with an argument vector, never through a shell. The
// frames go to ffmpeg as raw RGB on a pipe and become H.264 in a picture file beside the
// output; once the last frame is in, a second run copies that picture stream and adds the
// music of exactly the frames written, AAC from a pipe, into the output. Each run has one pipe
// in and one out, read by its own thread, so neither side can block the other. Both files are
// pending files (pending_file.h): the video appears under its name only when complete.

#include <string>
#include <vector>

#include "capture/pending_file.h"
#include "platform/system/process.h"

// The ffmpeg executable on PATH, or empty when there is none.
std::string findFfmpeg();

// ffmpeg's arguments (argv[0] included) for raw RGB frames of width x height at fps on stdin,
// encoded into outputPath (an MP4 arranged for playback when it is the finished video).
std::vector<std::string> pictureArguments(const std::string& ffmpeg, int width, int height, int fps,
                                          const std::string& outputPath, bool finished);

// ffmpeg's arguments for the picture file with 16-bit stereo samples at 44100 Hz on stdin,
// muxed into outputPath.
std::vector<std::string> muxArguments(const std::string& ffmpeg, const std::string& picturePath,
                                      const std::string& outputPath);

class VideoEncoder {
public:
    // Starts encoding frames for outputPath. withMusic: the sound follows in finish.
    bool open(const std::string& ffmpeg, int width, int height, int fps, const std::string& outputPath,
              bool withMusic, std::string& error);
    bool isOpen() const { return encoder_.running(); }
    // One frame, bottom row first as GL reads it (ffmpeg turns it upright).
    bool writeFrame(const unsigned char* rgb, size_t size, std::string& error);
    long long framesWritten() const { return frames_; }
    // Ends the picture stream and, with music, muxes in `frames` interleaved stereo samples,
    // then puts the video in place. False with ffmpeg's end and last words when it failed.
    bool finish(const short* samples, long long frames, std::string& error);
    // Stops ffmpeg and removes what it wrote: nothing appears under the output's name.
    void abandon();

private:
    bool failure(const std::string& what, const os::ProcessEnd& end, std::string& error);

    std::string ffmpeg_;
    bool withMusic_ = false;
    long long frames_ = 0;
    os::PipedProcess encoder_;
    PendingFile pictures_;   // the output itself when there is no music
    PendingFile output_;
};

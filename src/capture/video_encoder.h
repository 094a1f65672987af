#pragma once
// Video capture through ffmpeg, started with argument vectors, never through a shell. The
// frames go to ffmpeg as raw RGB on a pipe and become H.264 in segments: runs of frames that
// start on fixed frame numbers of the show (segmentFrames), each one an encode of its own in a
// picture file beside the output. Once the last frame is in, one more run joins the segments
// by stream copy, without encoding them again, and adds the music of exactly the frames
// written, AAC from a pipe. A segment decodes the same whichever process encoded it, so a
// video drawn in parts (--part, --jobs) holds the same pictures as one drawn in one go. Each
// run has one pipe in and one out, read by its own thread, so neither side can block the
// other. Every file is a pending file (pending_file.h): the video appears under its name only
// when complete.

#include <memory>
#include <string>
#include <vector>

#include "capture/pending_file.h"
#include "platform/system/process.h"

// The ffmpeg executable on PATH, or empty when there is none.
std::string findFfmpeg();

// Frames of one segment at fps: five seconds of show. Segment s holds the frames k with
// k / segmentFrames = s, so segment boundaries fall on the same frames in every capture.
long long segmentFrames(int fps);

// ffmpeg's arguments (argv[0] included) for raw RGB frames of width x height at fps on stdin,
// encoded into the segment file outputPath. One encoder thread: the same frames give the same
// bytes on every machine.
std::vector<std::string> pictureArguments(const std::string& ffmpeg, int width, int height, int fps,
                                          const std::string& outputPath);

// ffmpeg's arguments for joining the picture files listed in the concat list at listPath by
// stream copy into outputPath; withMusic: 16-bit stereo samples at 44100 Hz on stdin become
// its sound. A comment that is not empty is stored as the file's comment.
std::vector<std::string> joinArguments(const std::string& ffmpeg, const std::string& listPath, bool withMusic,
                                       const std::string& comment, const std::string& outputPath);

// A picture file of whole frames at the join's frame rate.
struct VideoPiece {
    std::string path;
    long long frames = 0;
};

// The concat list of the pieces: each with its exact duration, rounded so that the times of
// the pieces' starts add up without drift. Empty with the reason when a path cannot be listed.
std::string concatList(const std::vector<VideoPiece>& pieces, int fps, std::string& error);

// Joins the pieces by stream copy into outputPath (written whole or not at all), with
// sampleFrames interleaved stereo samples as its sound when samples is not null. False with
// ffmpeg's end and last words when it failed. An interruptible join (--join, and the join of
// --jobs) is given up at an interrupt; the join that closes an interrupted capture is not.
bool joinPieces(const std::string& ffmpeg, const std::vector<VideoPiece>& pieces, int fps, const short* samples,
                long long sampleFrames, const std::string& comment, const std::string& outputPath,
                std::string& error, bool interruptible = false);

class VideoEncoder {
public:
    // Starts a video for outputPath: frames of width x height at fps.
    bool open(const std::string& ffmpeg, int width, int height, int fps, const std::string& outputPath,
              std::string& error);
    bool isOpen() const { return open_; }
    // Show frame number `frame` (one more than the frame before), bottom row first as GL reads
    // it (ffmpeg turns it upright). A frame on a segment boundary begins a new segment.
    bool writeFrame(long long frame, const unsigned char* rgb, size_t size, std::string& error);
    long long framesWritten() const { return frames_; }
    // Ends the last segment and joins the segments into the output, with `sampleFrames`
    // interleaved stereo samples as its sound when samples is not null and the comment when
    // it is not empty. False with ffmpeg's end and last words when it failed.
    bool finish(const short* samples, long long sampleFrames, const std::string& comment, std::string& error);
    // Stops ffmpeg and removes what it wrote: nothing appears under the output's name.
    void abandon();

private:
    bool endSegment(std::string& error);
    bool failure(const std::string& what, const os::ProcessEnd& end, std::string& error);

    std::string ffmpeg_;
    std::string outputPath_;
    int width_ = 0;
    int height_ = 0;
    int fps_ = 0;
    bool open_ = false;
    long long frames_ = 0;
    long long nextFrame_ = 0;
    os::PipedProcess encoder_;
    std::vector<std::unique_ptr<PendingFile>> segments_;
    std::vector<long long> segmentLengths_;
};

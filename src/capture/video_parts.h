#pragma once
// Videos drawn in parts: --part=K/N with --video writes a part file, an MP4 of the part's
// picture segments without sound, whose comment says where it lies in the show (its first
// frame, frame count, frame rate, size and the track sample its sound starts at). --join and
// --jobs put parts together by stream copy and add the music once over the whole span, so a
// joined video has the pictures and the sound of one drawn in one go.

#include <string>
#include <vector>

struct RunOptions;

// Where a part file lies in the show.
struct VideoPart {
    long long firstFrame = 0;
    long long frames = 0;
    int fps = 0;
    int width = 0;
    int height = 0;
    long long firstSample = 0;   // the track sample of its first frame's show time
};

// The comment a part file carries, and back; false when the text is no part's comment.
std::string partComment(const VideoPart& part);
bool parsePartComment(const std::string& text, VideoPart& part);

// The frames first..last of a video cut into parts of whole segments: the K-th (1-based) of N
// runs of the segments the frames touch, as equal as can be.
struct FrameSpan {
    long long first = 0;
    long long last = -1;
};
long long segmentsTouched(long long first, long long last, int fps);
FrameSpan videoPartFrames(long long first, long long last, int fps, int part, int parts);

// Why the parts, in this order, do not make one video; empty when they do.
std::string partsMisfit(const std::vector<std::string>& paths, const std::vector<VideoPart>& parts);

// The sound of `frames` frames from track sample firstSample on, interleaved stereo at 44100
// Hz: silence where it lies outside the track.
std::vector<short> trackSamples(long long firstSample, long long frames, int fps);

// Joins part files into outputPath as one video, with the loaded track's sound when
// withMusic. Returns 0; 1 when a part cannot be read or the output not written; 2 when the
// files are no parts or do not fit together. The reason is in error.
int joinPartFiles(const std::vector<std::string>& paths, bool withMusic, const std::string& outputPath,
                  std::string& error);

// zenthar --join=OUT.mp4 PART...: checks the output, loads the music and joins. Returns the
// exit status, with the reason on stderr.
int runVideoJoin(const RunOptions& options);

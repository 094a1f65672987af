#include "platform/audio/track_decoder.h"

#include "platform/system/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace audio {

namespace {

// Which source channels feed left and right: Vorbis puts the centre between the front pair
// for three, five and more channels.
int rightChannelOf(int channels) {
    if (channels == 1) return 0;
    if (channels == 2 || channels == 4 || channels > 8) return 1;
    return 2;
}

int16_t toPcm(float x) {
    const float scaled = std::nearbyint(x * 32767.0f);
    return int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
}

// Appends stereo float frames recorded at `rate` to the track at outputRate (linear
// interpolation when the rates differ).
void appendResampled(const std::vector<float>& stereo, long rate, std::vector<int16_t>& out) {
    const long long frames = (long long)stereo.size() / 2;
    if (frames == 0) return;
    if (rate == outputRate) {
        for (const float x : stereo) out.push_back(toPcm(x));
        return;
    }
    const double step = double(rate) / outputRate;
    const long long outFrames = (long long)std::floor((frames - 1) / step) + 1;
    for (long long i = 0; i < outFrames; ++i) {
        const double source = i * step;
        const long long j = std::min((long long)source, frames - 1);
        const long long next = std::min(j + 1, frames - 1);
        const float t = float(source - j);
        for (int c = 0; c < 2; ++c)
            out.push_back(toPcm(stereo[2 * j + c] + (stereo[2 * next + c] - stereo[2 * j + c]) * t));
    }
}

// Why libvorbisfile would not open the file.
std::string openProblem(const char* path, int result, int systemError) {
    if (result == -1) return std::strerror(systemError);   // the file itself could not be opened
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return "it is a folder";
    if (std::filesystem::file_size(path, error) == 0 && !error) return "the file is empty";
    switch (result) {
        case OV_ENOTVORBIS: return "not an Ogg Vorbis file";
        case OV_EREAD: return "the file cannot be read";
        case OV_EBADHEADER:
        case OV_EVERSION: return "its Vorbis headers are damaged";
        default: return "not a readable Ogg Vorbis stream (libvorbisfile code " + std::to_string(result) + ")";
    }
}

bool fail(std::string* problem, const std::string& reason) {
    if (problem != nullptr) *problem = reason;
    return false;
}

}  // namespace

TrackDecoder::~TrackDecoder() {
    if (opened) ov_clear(&file);
}

bool TrackDecoder::open(const char* path, std::string* problem) {
    std::string refusal;
    std::FILE* const input = os::openInputFile(path, &refusal);
    if (input == nullptr) return fail(problem, refusal);
    // On success the decoder owns the file and closes it in ov_clear.
    const int result = ov_open_callbacks(input, &file, nullptr, 0, OV_CALLBACKS_DEFAULT);
    if (result != 0) {
        std::fclose(input);
        return fail(problem, openProblem(path, result, 0));
    }
    opened = true;
    const ogg_int64_t total = ov_pcm_total(&file, -1);
    // A damaged file may claim any length: an hour of room at most is set aside for it.
    constexpr ogg_int64_t longestExpected = 3600LL * outputRate;
    if (total > 0 && ov_info(&file, -1) && ov_info(&file, -1)->rate == outputRate)
        expected = size_t(std::min(total, longestExpected)) * outputChannels;
    return true;
}

bool TrackDecoder::decodeMore(std::vector<int16_t>& out) {
    const size_t before = out.size();
    const bool more = decodePiece(out);
    decodedFrames += (long long)(out.size() - before) / outputChannels;
    return more;
}

std::string TrackDecoder::damageReport() const {
    char text[160] = "";
    if (damaged) {
        std::snprintf(text, sizeof text, "the audio data is damaged after %.1f s; the music ends there",
                      double(decodedFrames) / outputRate);
    } else if (firstHole >= 0) {
        std::snprintf(text, sizeof text, "damaged audio data was skipped at %.1f s; the music after it comes early",
                      double(firstHole) / outputRate);
    }
    return text;
}

bool TrackDecoder::decodePiece(std::vector<int16_t>& out) {
    if (ended) return false;
    // Links of a chained file may differ in rate and channels; a run at another rate is
    // resampled as a whole.
    float** pcm = nullptr;
    int link = 0;
    const long count = ov_read_float(&file, &pcm, 4096, &link);
    if (count == OV_HOLE) {   // a gap in the data; decoding goes on after it
        if (firstHole < 0) firstHole = decodedFrames + (long long)pending.size() / 2 * outputRate / std::max(1L, pendingRate);
        return true;
    }
    const vorbis_info* info = count > 0 ? ov_info(&file, link) : nullptr;
    if (count < 0 || (count > 0 && (!info || info->channels < 1 || info->rate < 1))) damaged = true;
    if (count <= 0 || damaged) {
        appendResampled(pending, pendingRate, out);
        pending.clear();
        ended = true;
        return false;
    }
    if (info->rate != pendingRate) {
        appendResampled(pending, pendingRate, out);
        pending.clear();
        pendingRate = info->rate;
    }
    const int right = rightChannelOf(info->channels);
    for (long i = 0; i < count; ++i) {
        pending.push_back(pcm[0][i]);
        pending.push_back(pcm[right][i]);
    }
    // At the device rate nothing needs the neighbours: convert as it comes.
    if (pendingRate == outputRate) {
        appendResampled(pending, pendingRate, out);
        pending.clear();
    }
    return true;
}

bool decodeTrack(const char* path, DecodedTrack& track, std::string* problem) {
    TrackDecoder decoder;
    if (!decoder.open(path, problem)) return false;
    std::vector<int16_t> samples;
    samples.reserve(decoder.expectedSamples());
    while (decoder.decodeMore(samples)) {}
    // A stream that breaks off after some audio still plays what was decoded.
    if (decoder.endedOnDamage() && samples.empty()) return fail(problem, "its audio data is damaged");

    track.sampleRate = outputRate;
    track.channels = outputChannels;
    track.frameCount = (long long)samples.size() / outputChannels;
    track.samples = std::move(samples);
    return true;
}

}  // namespace audio

/*
 * Drives the libvorbis encoder and libogg's page framing by hand. One function carries the data
 * through: samples from the caller's function go into the encoder's buffer, come out as blocks,
 * become packets, are gathered into pages and are appended to the file. The stages share one set
 * of encoder and stream state, so the order of calls matters: headers first, then audio, then an
 * end mark that drains what the encoder still holds.
 */
#pragma once
// Writes small Ogg Vorbis files for the audio tests: the frames come from a function of the
// frame index and the channel.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <vorbis/vorbisenc.h>

#include "support/scratch_folder.h"

namespace testsupport {

using SampleAt = std::function<float(long long frame, int channel)>;

// Returns false when the file cannot be opened, the encoder refuses the rate, channels and
// quality, or the closing flush fails.
inline bool writeVorbisFile(const std::string& path, long rate, int channels, long long frames,
                            const SampleAt& sampleAt, float quality = 0.6f) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;

    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        std::fclose(file);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial number keeps this field the same from run to run.
    ogg_stream_init(&stream, 1);

    auto writePage = [&](const ogg_page& page) {
        std::fwrite(page.header, 1, page.header_len, file);
        std::fwrite(page.body, 1, page.body_len, file);
    };

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // Flushing forces the headers out even on a part-filled page, so audio starts on a fresh one,
    // as Vorbis in Ogg requires.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) writePage(page);

    const long long chunk = 1024;
    bool done = false;
    for (long long start = 0; !done;) {
        const long long count = std::min(chunk, frames - start);
        if (count <= 0) {
            // Zero samples marks the end: 2500 frames go in as 1024, 1024 and 452, then this.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (long long i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c) buffer[c][i] = sampleAt(start + i, c);
            vorbis_analysis_wrote(&dsp, int(count));
            start += count;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    writePage(page);
                    if (ogg_page_eos(&page)) done = true;
                }
            }
        }
        if (count <= 0) done = true;
    }
    while (ogg_stream_flush(&stream, &page)) writePage(page);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return std::fclose(file) == 0;
}

}  // namespace testsupport

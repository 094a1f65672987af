/*
 * Encodes two channels of float samples as a variable-bitrate Ogg Vorbis stream and writes it to
 * disk. Samples pass through the encoder's analysis buffer into blocks, then packets, then Ogg
 * pages, which go to a temporary file. One flag carries any write failure through the loops, so
 * the encoder state is released on a single path before the file is renamed into place or an
 * exception is thrown.
 */
#include "music/vorbis_writer.h"

#include <cstdio>
#include <stdexcept>

#include <vorbis/vorbisenc.h>

#include "music/synth.h"

namespace {

bool writePage(std::FILE* file, const ogg_page& page) {
    return std::fwrite(page.header, 1, size_t(page.header_len), file) == size_t(page.header_len) &&
           std::fwrite(page.body, 1, size_t(page.body_len), file) == size_t(page.body_len);
}

}  // namespace

void writeOggVorbis(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                    float quality, const std::string& title) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, sampleRate, quality) != 0) {
        vorbis_info_clear(&info);
        throw std::runtime_error(path + ": the Vorbis encoder refused the settings");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", title.c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x5A454E54);   // a fixed serial number keeps the file reproducible

    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    bool ok = file != nullptr;

    // The three header packets must precede all audio. Flushing them here makes the first audio
    // packet start on a fresh page, as Vorbis in Ogg requires.
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ok && ogg_stream_flush(&stream, &page) != 0) ok = writePage(file, page);

    // The left channel sets the length, so right needs at least as many samples.
    const size_t frames = left.size();
    const size_t chunk = 4096;
    bool ended = false;
    for (size_t at = 0; ok && !ended;) {
        // With 10000 frames the passes take 4096, 4096, 1808 and then 0; the zero pass signals the
        // end. Empty input goes straight to it.
        const size_t count = std::min(chunk, frames - at);
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (size_t i = 0; i < count; ++i) {
                buffer[0][i] = left[at + i];
                buffer[1][i] = right[at + i];
            }
            vorbis_analysis_wrote(&dsp, int(count));
            at += count;
        } else {
            vorbis_analysis_wrote(&dsp, 0);   // end of stream
        }
        // The encoder buffers across chunks, so one chunk may yield no block or several.
        while (ok && vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (ok && vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ok && ogg_stream_pageout(&stream, &page) != 0) {
                    ok = writePage(file, page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
        // Writes out what is still held if no end-of-stream page appeared, and guarantees that the
        // loop stops.
        if (count == 0 && !ended) {
            while (ok && ogg_stream_flush(&stream, &page) != 0) ok = writePage(file, page);
            ended = true;
        }
    }

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // Closing flushes buffered data, so a late disk error still counts as a failure.
    if (file && std::fclose(file) != 0) ok = false;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error(path + ": write failed");
    }
}

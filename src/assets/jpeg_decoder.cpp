#include "assets/jpeg_decoder.h"

// Placeholder until the decoder lands: every image fails to open.
struct JpegState {
    int error = jpegNoStartOfImage;
};

JpegDecoder::JpegDecoder() : state(std::make_unique<JpegState>()) {}
JpegDecoder::~JpegDecoder() = default;
std::unique_ptr<JpegDecoder> JpegDecoder::open(ByteStream&) {
    return std::unique_ptr<JpegDecoder>(new JpegDecoder());
}
int JpegDecoder::errorCode() const { return state->error; }
int JpegDecoder::width() const { return 0; }
int JpegDecoder::height() const { return 0; }
int JpegDecoder::beginDecoding() { return -1; }
int JpegDecoder::decodeLine(const unsigned char**, int*) { return -1; }
int JpegDecoder::componentCount() const { return 0; }
int JpegDecoder::bytesPerPixel() const { return 0; }
JpegFrameKind JpegDecoder::frameKind() const { return JpegFrameKind::baseline; }
int JpegDecoder::samplingH(int) const { return 0; }
int JpegDecoder::samplingV(int) const { return 0; }
int JpegDecoder::restartInterval() const { return 0; }

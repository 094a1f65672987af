#pragma once
// Baseline, extended sequential and progressive JPEG decoding, one scan line at a time,
// top line first, as 8-bit greyscale or 32-bit RGBX (R, G, B, 0) pixels.

#include <cstdint>
#include <memory>

class ByteStream;
struct JpegState;

// Status codes, readable through errorCode() after a failure.
enum JpegStatus : int {
    jpegOk = 0,
    jpegBadHuffmanCounts = -200,
    jpegBadHuffmanSlot = -201,
    jpegBadHuffmanLength = -202,
    jpegBadQuantLength = -203,
    jpegBadQuantSlot = -204,
    jpegBadPrecision = -205,
    jpegBadHeight = -206,
    jpegBadWidth = -207,
    jpegTooManyComponents = -208,
    jpegBadFrameLength = -209,
    jpegBadSegmentLength = -210,
    jpegBadRestartLength = -211,
    jpegBadScanHeader = -212,
    jpegBadScanComponent = -213,
    jpegArithmeticCoding = -215,
    jpegUnexpectedMarker = -216,
    jpegNoStartOfImage = -217,
    jpegUnsupportedFrame = -218,
    jpegShortQuantSegment = -219,
    jpegTooManyAllocations = -221,
    jpegUndefinedQuantTable = -222,
    jpegUndefinedHuffmanTable = -223,
    jpegUnsupportedComponents = -225,
    jpegUnsupportedSampling = -226,
    jpegCorruptData = -227,
    jpegBadRestartMarker = -228,
    jpegTooManyBlocks = -229,
    jpegBadSpectralSelection = -230,
    jpegBadSuccessiveApproximation = -231,
    jpegStreamError = -232,
    jpegOutOfMemory = -233,
    jpegFrameBeyondData = -234,     // the frame is far larger than the file's data could hold
};

enum class JpegFrameKind { baseline, extended, progressive };

class JpegDecoder {
public:
    // Locates the start of image and reads every segment up to and including the frame
    // header. Always returns a decoder; test errorCode() before going on. The stream is not
    // owned and must outlive the decoder.
    static std::unique_ptr<JpegDecoder> open(ByteStream& stream);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    int errorCode() const;
    int width() const;
    int height() const;

    // Chooses the output layout and allocates the buffers; a progressive image is decoded in
    // full here. 0 on success (or when already begun), -1 on error.
    int beginDecoding();

    // The next line, top first: 0 and the line, 1 when every line has been delivered, -1 when
    // an error had happened before or decoding has not begun, -227 when this call failed.
    // The line stays valid until the next call; its length is width * bytesPerPixel.
    int decodeLine(const unsigned char** line, int* lengthBytes);

    // Frame facts for tools.
    int componentCount() const;
    int bytesPerPixel() const;      // 1 greyscale, 4 colour; valid after beginDecoding
    JpegFrameKind frameKind() const;
    int samplingH(int component) const;
    int samplingV(int component) const;
    int restartInterval() const;
    // True once the decoder read past the end of the file's data: the file was cut short
    // (or lacks its end-of-image marker), and the lines beyond the data are made up from
    // the filler the input supplies there.
    bool dataEndedEarly() const;

private:
    JpegDecoder();
    std::unique_ptr<JpegState> state;
};

// libFuzzer target: any bytes through the JPEG decoder, every line pulled, nothing may crash,
// hang or touch memory outside its buffers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "assets/byte_stream.h"
#include "assets/jpeg_decoder.h"

namespace {

// The input in reads whose sizes vary with the data, so buffer refills land everywhere.
class FuzzStream : public ByteStream {
public:
    FuzzStream(const uint8_t* data, size_t size) : data(data), size(size), chunk(size ? 1 + data[0] % 97 : 1) {}
    int read(unsigned char* buffer, int maxBytes, bool* endOfData) override {
        size_t count = std::min(size - position, size_t(maxBytes));
        if (chunk < 64)
            count = std::min(count, chunk * 61);
        if (count)
            std::memcpy(buffer, data + position, count);
        position += count;
        if (position == size)
            *endOfData = true;
        return int(count);
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
    size_t chunk;
};

// Larger pictures only make each run slower; every limit and layout is reachable below this.
constexpr long long maxPixels = 1 << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStream stream(data, size);
    auto decoder = JpegDecoder::open(stream);
    if (decoder->errorCode() != 0 || (long long)decoder->width() * decoder->height() > maxPixels)
        return 0;
    if (decoder->beginDecoding() != 0)
        return 0;
    const unsigned char* line = nullptr;
    int length = 0;
    unsigned checksum = 0;
    for (int y = 0; y <= decoder->height(); ++y) {
        if (decoder->decodeLine(&line, &length) != 0)
            break;
        for (int i = 0; i < length; i += 61)   // touch the whole line
            checksum += line[i];
        checksum += line[length - 1];
    }
    return int(checksum & 0);
}

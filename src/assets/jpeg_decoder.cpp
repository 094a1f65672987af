// JPEG decoding in one pass from top to bottom of this file: input bytes, the memory table,
// marker segments, Huffman decoding, sequential and progressive scans, the MCU-row output and
// the colour conversion. The inverse DCT lives in jpeg_idct.cpp.
//
// Errors throw a JpegFailure inside the decoder; each public operation catches it, releases
// every allocation, records the first code and reports failure from then on.

#include "assets/jpeg_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/byte_stream.h"
#include "assets/jpeg_idct.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int inputBufferSize = 4096;
constexpr int inputFillerSize = 128;      // FF D9 pairs behind the data
constexpr int maxImageSide = 8192;
constexpr long long frameDataSlack = 1024;   // bytes: small pictures always pass
constexpr int maxFrameComponents = 4;
constexpr int maxScanComponents = 4;
// The layout arrays rely on this bound. A scan header names at most four components and
// chooseScanType lets none exceed 2 x 2 blocks, so interleavedLayout writes at most 4 * 4 = 16
// entries.
constexpr int maxBlocksPerMcu = 16;       // a scan of four components of up to 2 x 2 blocks
constexpr int maxBlocksPerMcuRow = 6144;
// One record per live allocation. A decode needs at most 24: eight Huffman slots, ten blocks from
// prepareOutput and, for a progressive picture, two stores for each of three components.
constexpr int allocationRecordCount = 100;
constexpr int restartSearchLimit = 1536;
constexpr int huffmanSlotCount = 8;       // identifiers 0..3, plus 4 for the AC class
constexpr int maxHuffmanNodes = 512;

// Entries of a Huffman look-up or tree: 0..255 a symbol, negative a tree node, this value
// a code the table does not define (decoded as symbol 0, so broken data still ends blocks).
constexpr int16_t huffmanUnassigned = 256;

// The byte that follows FF in a marker. Ranges count as well as single values: readMarker tests
// C0..CF as a block and the eight restart markers as markerRst0 plus 0..7.
constexpr int markerSof0 = 0xC0, markerSof1 = 0xC1, markerSof2 = 0xC2, markerDht = 0xC4;
constexpr int markerSof9 = 0xC9, markerDac = 0xCC, markerRst0 = 0xD0, markerSoi = 0xD8;
constexpr int markerEoi = 0xD9, markerSos = 0xDA, markerDqt = 0xDB, markerDri = 0xDD;

// Zigzag position -> natural (row-major) index.
constexpr uint8_t zigzagToNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Rows of the natural 8 x 8 layout that zigzag positions 0..p reach.
struct ZigzagRows {
    uint8_t value[64];
    constexpr ZigzagRows() : value() {
        int deepest = 0;
        for (int p = 0; p < 64; ++p) {
            deepest = std::max(deepest, zigzagToNatural[p] / 8);
            value[p] = static_cast<uint8_t>(deepest + 1);
        }
    }
};
constexpr ZigzagRows zigzagRows;
constexpr const uint8_t* rowsReached = zigzagRows.value;

// Inverse DCT prescale per natural index: round(16384 * a(u) * a(v)), a(0) = 1,
// a(k) = sqrt(2) * cos(k * pi / 16).
struct AanScales {
    int16_t value[64];
    AanScales() {
        const double pi = 3.14159265358979323846;
        for (int u = 0; u < 8; ++u)
            for (int v = 0; v < 8; ++v) {
                const double au = u == 0 ? 1.0 : std::sqrt(2.0) * std::cos(u * pi / 16);
                const double av = v == 0 ? 1.0 : std::sqrt(2.0) * std::cos(v * pi / 16);
                value[u * 8 + v] = static_cast<int16_t>(std::lround(16384 * au * av));
            }
    }
};
const AanScales aanScales;

// The names give the luma sampling factors against chroma of 1 x 1. nextLine uses the type to
// decide whether chroma is gathered at all and whether lines are made singly or in pairs.
enum class ScanType { greyscale, h1v1, h2v1, h1v2, h2v2 };

// Carries an error code from fail() up to run(), which stores it. Everything that can throw it is
// called through run(), so it does not reach the decoder's caller.
struct JpegFailure {
    int code;
};

// Holds both the table as read from the file and the decoding form derived from it.
// readHuffmanTables fills only counts and values; the rest is stale until setUpScan calls
// buildDecodingTable, which it does before every scan.
struct HuffmanSlot {
    // counts[n - 1] is the number of codes that are n bits long; values lists their symbols in
    // code order.
    uint8_t counts[16];
    uint8_t values[256];
    int valueCount;
    // Decoding table: the next 8 bits index lookup; longer codes continue bit by bit in tree.
    int16_t lookup[256];
    uint8_t lookupLength[256];
    // A negative entry e, here or in lookup, points to node -e - 1, so -1 is node 0. The two
    // elements of a node are the continuations for a 0 bit and a 1 bit.
    int16_t tree[maxHuffmanNodes][2];
    // AC codes whose value bits also fit in the 8: value << 8 | run << 4 | bits used; 0 if not.
    int16_t shortAc[256];
};

struct FrameComponent {
    int id = 0;
    // Kept unchanged for samplingH and samplingV. Layout code must use blockH and blockV instead,
    // since a one-component picture may state 2 x 2 here and is still coded as one block per MCU.
    int h = 0, v = 0;                 // sampling factors as read
    int blockH = 1, blockV = 1;       // blocks per MCU in the output layout
    int quantSelector = 0;
    // DC value of the component's previous block, before any successive approximation scaling.
    // Each DC code holds only a difference from it, so it goes back to 0 at the start of a scan
    // and after a restart marker.
    int16_t predictor = 0;
    // Progressive store, blocksPerRow x blocksPerColumn blocks.
    int blocksPerRow = 0, blocksPerColumn = 0;
    // DC and AC are stored apart because progressive scans never mix them. Both stores have to
    // start as zeros: refinement scans test what is already there, and coefficients that no scan
    // sends must decode as 0.
    int16_t* dcStore = nullptr;       // one coefficient per block
    int16_t* acStore = nullptr;       // 64 per block, natural order (index 0 unused)
};

struct ScanComponent {
    int frameIndex;
    // Indices into huffman, with 4 already added for the AC one. They come from the file as full
    // nibbles and may exceed the slot count, so setUpScan checks them through huffmanDefined
    // before anything uses them.
    int dcSlot, acSlot;
};

// Describes one MCU as a flat list of blocks. outputLayout covers the whole frame and fixes where
// blocks sit in coefficients and samples; scanLayout describes the current scan, which may carry
// fewer components.
struct McuLayout {
    int blocksPerMcu = 0;
    int mcusPerRow = 0, mcusPerColumn = 0;
    uint8_t blockComponent[maxBlocksPerMcu] = {};   // frame component of each block
    uint8_t blockX[maxBlocksPerMcu] = {};           // block offset inside the component's MCU area
    uint8_t blockY[maxBlocksPerMcu] = {};
};

// Keeps the address calloc returned, which can differ from the aligned one that allocate hands
// out. A null memory marks a free record.
struct Allocation {
    void* memory = nullptr;
};

}  // namespace

struct JpegState {
    // Borrowed, not owned: the stream has to live as long as decoding goes on. It must be set
    // before the first run(), whose error path calls detach on it.
    ByteStream* stream = nullptr;

    // Source.
    uint8_t input[inputBufferSize + inputFillerSize] = {};
    int inputPos = 0;
    int inputLeft = 0;
    bool streamEnded = false;
    bool fillerToggle = false;        // after the data: FF, D9, FF, D9, ...
    bool ranPastData = false;         // the filler was needed: the file ends before its image does
    // A stack, so the last byte pushed is read first. getEntropyByte puts back two bytes at most,
    // and only after taking both out, so the depth does not build up while a marker is pending.
    uint8_t pushedBack[4] = {};
    int pushedCount = 0;

    // Bit reader: bits are taken from the top.
    uint32_t bitBuffer = 0;
    int bitCount = 0;

    // Frame.
    int imageWidth = 0, imageHeight = 0;
    int componentCount = 0;
    FrameComponent components[maxFrameComponents];
    bool progressive = false;
    JpegFrameKind frameKind = JpegFrameKind::baseline;
    int maxH = 1, maxV = 1;

    // Tables.
    int16_t quant[4][64] = {};
    bool quantDefined[4] = {};
    int16_t unusedQuant[64] = {};     // for a component no scan ever reached: all zero anyway
    HuffmanSlot* huffman[huffmanSlotCount] = {};

    // Scan.
    int scanCount = 0;
    ScanComponent scanComponents[maxScanComponents] = {};
    int spectralStart = 0, spectralEnd = 63;
    int approxHigh = 0, approxLow = 0;
    // Further blocks whose band is already known to be finished. It carries over from block to
    // block and must be cleared at scan starts and restarts.
    int endOfBandRun = 0;
    McuLayout scanLayout;

    // Restart.
    int restartInterval = 0;
    int mcusUntilRestart = 0;
    int nextRestartNumber = 0;

    // Output layout and block store for one MCU row.
    ScanType scanType = ScanType::greyscale;
    McuLayout outputLayout;
    int mcuWidth = 8, mcuHeight = 8;
    int blocksPerMcuRow = 0;
    int mcuRowsDone = 0;
    int16_t* coefficients = nullptr;  // 64 per block
    uint8_t* samples = nullptr;       // 64 per block
    // Allows a sequential block to be cleared row by row, and a value of 0 marks it as DC only.
    // Progressive decoding does not maintain it, so it must not be consulted there.
    uint8_t* filledUpTo = nullptr;    // last zigzag position the previous use of a block filled

    // Output lines, and one line of luma and chroma terms on the way to colour.
    uint8_t* lineBuffers[2] = {};
    uint8_t* lumaLine = nullptr;
    int16_t* redTerm = nullptr;
    int16_t* greenTerm = nullptr;
    int16_t* blueTerm = nullptr;
    int bytesPerPixel = 0;
    int linesLeft = 0;
    int linesLeftInMcuRow = 0;

    // Colour tables.
    int* crToR = nullptr;
    int* cbToB = nullptr;
    int* crToG = nullptr;
    int* cbToG = nullptr;

    // The only owner of decoder memory. The other pointers in this state are views into these
    // blocks, and some share one block, so they must not be freed one by one.
    Allocation allocations[allocationRecordCount];

    bool begun = false;
    int error = 0;

    [[noreturn]] void fail(int code) { throw JpegFailure{code}; }

    // ---- Memory -------------------------------------------------------------------------

    void* allocate(size_t size) {
        Allocation* record = nullptr;
        for (Allocation& candidate : allocations)
            if (!candidate.memory) {
                record = &candidate;
                break;
            }
        // Checked before calloc, so that memory is never obtained without a record to free it
        // from.
        if (!record)
            fail(jpegTooManyAllocations);
        // The 8 extra bytes leave room for moving the start up by as much as 7. An address ending
        // in hex 1004 becomes 100B after adding 7 and 1008 after masking.
        void* memory = std::calloc(size + 8, 1);
        if (!memory)
            fail(jpegOutOfMemory);
        record->memory = memory;
        const uintptr_t address = reinterpret_cast<uintptr_t>(memory);
        return reinterpret_cast<void*>((address + 7) & ~uintptr_t{7});
    }

    // The elements are zero bytes and no constructor runs, so T has to be a plain type for which
    // all-zero is a usable start value.
    template <typename T>
    T* allocateArray(size_t count) {
        return static_cast<T*>(allocate(count * sizeof(T)));
    }

    // Runs after a failure and again from the destructor. The second run finds null records, which
    // free accepts. Each view pointer is cleared too, so none is left pointing at freed memory.
    void releaseAll() {
        for (Allocation& record : allocations) {
            std::free(record.memory);
            record.memory = nullptr;
        }
        for (HuffmanSlot*& slot : huffman)
            slot = nullptr;
        for (FrameComponent& component : components)
            component.dcStore = component.acStore = nullptr;
        coefficients = nullptr;
        samples = nullptr;
        filledUpTo = nullptr;
        lineBuffers[0] = lineBuffers[1] = nullptr;
        lumaLine = nullptr;
        redTerm = greenTerm = blueTerm = nullptr;
        crToR = cbToB = crToG = cbToG = nullptr;
    }

    // Runs one public operation; false when it failed now or had failed before.
    template <typename Operation>
    bool run(Operation&& operation) {
        if (error)
            return false;
        try {
            operation();
            return true;
        } catch (const JpegFailure& failure) {
            error = failure.code;
            releaseAll();
            stream->detach();
            return false;
        }
    }

    // ---- Input bytes ----------------------------------------------------------------------

    // Fills the buffer from the stream until it holds a full buffer or the data has ended.
    void refill() {
        inputPos = 0;
        inputLeft = 0;
        if (streamEnded)
            return;     // nothing more will come; the filler of the last refill stays behind
        // Short reads are repeated until the buffer is full, because a stream may hand over less
        // than was asked for without being at its end.
        while (!streamEnded && inputLeft < inputBufferSize) {
            bool endOfData = false;
            const int count = stream->read(input + inputLeft, inputBufferSize - inputLeft, &endOfData);
            if (count < 0)
                fail(jpegStreamError);
            // The count is capped at the room that was offered, so inputLeft stays within the
            // buffer whatever number the stream reports.
            inputLeft += std::min(count, inputBufferSize - inputLeft);
            if (endOfData)
                streamEnded = true;
            else if (count == 0)
                break;      // a stream that gives nothing without ending: try again later
        }
        for (int i = 0; i < inputFillerSize; i += 2) {
            input[inputLeft + i] = 0xFF;
            input[inputLeft + i + 1] = markerEoi;
        }
    }

    // Pushed-back bytes come first, then the buffer, then a refill. When the refill yields
    // nothing, the result alternates FF and D9 for as long as it is asked. Marker searches
    // therefore find an end-of-image marker and stop instead of looping on a file that ends too
    // soon.
    int getByte() {
        if (pushedCount)
            return pushedBack[--pushedCount];
        if (inputLeft == 0) {
            refill();
            if (inputLeft == 0) {
                ranPastData = true;
                fillerToggle = !fillerToggle;
                return fillerToggle ? 0xFF : markerEoi;
            }
        }
        --inputLeft;
        return input[inputPos++];
    }

    void pushBack(int byte) { pushedBack[pushedCount++] = static_cast<uint8_t>(byte); }

    // Big-endian, as JPEG segments store their lengths and sizes. The high byte is read in its own
    // statement because operand order inside one expression would not be fixed.
    int getWord() {
        const int high = getByte();
        return (high << 8) | getByte();
    }

    // ---- Bit reader over entropy-coded data -------------------------------------------------

    // Next data byte: FF 00 is a data FF; FF before anything else is a marker, which is left in
    // the stream while the bit reader gets one-bits.
    int getEntropyByte() {
        const int byte = getByte();
        if (byte != 0xFF)
            return byte;
        const int next = getByte();
        if (next == 0)
            return 0xFF;
        // Pushed in reverse, so that the stack returns FF first and the marker code second. Each
        // further call meets the same pair and leaves it again, which gives an endless supply of
        // one-bits until readMarker or processRestartIfDue takes the marker.
        pushBack(next);
        pushBack(0xFF);
        return 0xFF;
    }

    // Tops the bit buffer up to at least 25 bits. Plain data bytes come straight from the
    // buffer; stuffed bytes, markers and refills take the careful way.
    void fillBits() {
        while (bitCount <= 24) {
            if (pushedCount != 0 || inputLeft == 0 || input[inputPos] == 0xFF) [[unlikely]] {
                fillBitsCarefully();
                return;
            }
            // Places the byte directly under the bits already held. With bitCount 13 the top 13
            // bits are in use and the shift is 11, so the new byte lands in bits 18 down to 11.
            // The loop bound of 24 keeps the shift from going negative.
            bitBuffer |= static_cast<uint32_t>(input[inputPos++]) << (24 - bitCount);
            --inputLeft;
            bitCount += 8;
        }
    }

    [[gnu::noinline]] void fillBitsCarefully() {
        while (bitCount <= 24) {
            bitBuffer |= static_cast<uint32_t>(getEntropyByte()) << (24 - bitCount);
            bitCount += 8;
        }
    }

    void resetBits() {
        bitBuffer = 0;
        bitCount = 0;
    }

    // Must run only once the scan header or restart marker has been read completely, since it at
    // once takes the bytes that follow as coded data.
    void primeBits() {
        resetBits();
        fillBits();
    }

    // Good for up to 25 bits, which is what fillBits guarantees; the callers here ask for 15 at
    // most. A count of 0 returns early because shifting a 32-bit value by 32 is undefined.
    int getBits(int count) {
        if (count == 0)
            return 0;
        if (bitCount < count)
            fillBits();
        const int value = static_cast<int>(bitBuffer >> (32 - count));
        bitBuffer <<= count;
        bitCount -= count;
        return value;
    }

    int getBit() {
        if (bitCount < 1)
            fillBits();
        const int value = static_cast<int>(bitBuffer >> 31);
        bitBuffer <<= 1;
        --bitCount;
        return value;
    }

    // A size-s magnitude category value: s bits, the low half of the range negative.
    int receiveExtend(int size) {
        if (size == 0)
            return 0;
        const int value = getBits(size);
        // For size 3 the bits 101 give 5, which is at least 4 and stays 5. The bits 010 give 2,
        // which is below 4 and becomes 2 - 8 + 1 = -5. Size 3 thus covers -7..-4 and 4..7.
        return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
    }

    // Codes of up to 8 bits take one look-up; longer ones walk the tree.
    [[gnu::always_inline]] int decodeHuffman(const HuffmanSlot& table) {
        // Sixteen is the longest code, so one check here also covers the bits that decodeLongCode
        // takes afterwards.
        if (bitCount < 16)
            fillBits();
        const int peek = static_cast<int>(bitBuffer >> 24);
        const int entry = table.lookup[peek];
        if (entry >= 0) [[likely]] {
            // Undefined prefixes carry a length of 8, so broken data still uses up bits and
            // decoding moves on.
            const int length = table.lookupLength[peek];
            bitBuffer <<= length;
            bitCount -= length;
            return entry == huffmanUnassigned ? 0 : entry;
        }
        return decodeLongCode(table, entry);
    }

    // Gets the negative entry found for the first 8 bits, drops those bits and follows one node
    // per bit. An unassigned branch is 256, hence not negative, and ends the walk just as a symbol
    // does.
    [[gnu::noinline]] int decodeLongCode(const HuffmanSlot& table, int entry) {
        bitBuffer <<= 8;
        bitCount -= 8;
        while (entry < 0)
            entry = table.tree[-entry - 1][getBit()];
        return entry == huffmanUnassigned ? 0 : entry;
    }

    // ---- Markers and segments ---------------------------------------------------------------

    void locateStartOfImage() {
        const int first = getByte();
        const int second = getByte();
        if (first == 0xFF && second == markerSoi)
            return;
        // Starts with the second byte, so a marker that straddles it and the first searched byte
        // is found.
        int previous = second;
        for (int i = 0; i < 511; ++i) {
            const int byte = getByte();
            if (previous == 0xFF && byte == markerSoi) {
                if (getByte() != 0xFF)
                    fail(jpegNoStartOfImage);
                pushBack(0xFF);
                return;
            }
            previous = byte;
        }
        fail(jpegNoStartOfImage);
    }

    void skipSegment() {
        const int length = getWord();
        // The length counts its own two bytes, so 2 is an empty segment and anything smaller
        // cannot be right.
        if (length < 2)
            fail(jpegBadSegmentLength);
        for (int i = 0; i < length - 2; ++i)
            getByte();
    }

    // One segment may hold several tables, each made of a class and identifier byte, 16 counts and
    // the symbols. Only the raw form is stored; the decoding tables are built at the next scan.
    void readHuffmanTables() {
        const int length = getWord();
        if (length < 2)
            fail(jpegBadHuffmanLength);
        int left = length - 2;
        while (left > 0) {
            const int classAndId = getByte();
            uint8_t counts[16];
            int total = 0;
            for (uint8_t& count : counts) {
                count = static_cast<uint8_t>(getByte());
                total += count;
            }
            if (total > 255)
                fail(jpegBadHuffmanCounts);
            // Each table takes 17 bytes plus its symbols. Testing this before the symbols are read
            // keeps a table from running past its segment and keeps left from going negative.
            if (17 + total > left)
                fail(jpegBadHuffmanLength);
            // The byte 11 hex, AC table 1, gives 1 + 4 * 1 = 5, while 01 hex, DC table 1, gives
            // slot 1.
            const int slotIndex = (classAndId & 15) + 4 * (classAndId >> 4);
            if (slotIndex >= huffmanSlotCount)
                fail(jpegBadHuffmanSlot);
            HuffmanSlot*& slot = huffman[slotIndex];
            // A table sent again reuses the slot's memory, so repeated definitions do not use up
            // allocation records.
            if (!slot)
                slot = allocateArray<HuffmanSlot>(1);
            std::memcpy(slot->counts, counts, sizeof counts);
            slot->valueCount = total;
            for (int i = 0; i < total; ++i)
                slot->values[i] = static_cast<uint8_t>(getByte());
            left -= 17 + total;
        }
    }

    // Stores tables in natural order with the inverse DCT prescale multiplied in, ready for use
    // against coefficients in the same order. A later definition of an identifier replaces the
    // earlier one.
    void readQuantTables() {
        const int length = getWord();
        if (length < 2)
            fail(jpegBadQuantLength);
        int left = length - 2;
        while (left > 0) {
            const int precisionAndId = getByte();
            const int id = precisionAndId & 15;
            const bool wide = (precisionAndId >> 4) != 0;
            if (id > 3)
                fail(jpegBadQuantSlot);
            // One byte for precision and identifier, then 64 entries of one or two bytes.
            const int tableLength = wide ? 129 : 65;
            if (left < tableLength)
                fail(jpegShortQuantSegment);
            for (int i = 0; i < 64; ++i) {
                const int64_t value = wide ? getWord() : getByte();
                const int natural = zigzagToNatural[i];
                // The prescale has 14 fraction bits and the shift removes 12, so the stored entry
                // keeps two. A DC step of 16 becomes (16 * 16384 + 2048) >> 12 = 64, four times
                // the step; the 2048 rounds to nearest.
                quant[id][natural] =
                    static_cast<int16_t>((value * aanScales.value[natural] + 2048) >> 12);
            }
            quantDefined[id] = true;
            left -= tableLength;
        }
    }

    void readRestartInterval() {
        if (getWord() != 4)
            fail(jpegBadRestartLength);
        // Counted in MCUs, and 0 turns restarts off. The value takes effect when setUpScan starts
        // the next scan.
        restartInterval = getWord();
    }

    // Handles table and skippable segments; returns frame, image and scan markers.
    int readMarker() {
        for (;;) {
            int byte;
            do
                byte = getByte();
            while (byte != 0xFF);
            do
                byte = getByte();
            while (byte == 0xFF);
            if (byte == 0)
                continue;

            if (byte == markerDht)
                readHuffmanTables();
            else if (byte == markerDqt)
                readQuantTables();
            else if (byte == markerDri)
                readRestartInterval();
            else if (byte == markerDac)
                fail(jpegArithmeticCoding);
            else if (byte == 0x01 || byte == 0xC8 || (byte >= markerRst0 && byte <= markerRst0 + 7))
                fail(jpegUnexpectedMarker);
            else if ((byte >= 0xC0 && byte <= 0xCF) || byte == markerSoi || byte == markerEoi ||
                     byte == markerSos)
                return byte;
            else
                skipSegment();
        }
    }

    // Reads the fields and checks only their ranges. Whether the component count and sampling
    // factors can be decoded is decided later by chooseScanType, so the header values are
    // available before decoding is begun.
    void readFrameHeader() {
        const int length = getWord();
        if (getByte() != 8)
            fail(jpegBadPrecision);
        imageHeight = getWord();
        if (imageHeight < 1 || imageHeight > maxImageSide)
            fail(jpegBadHeight);
        imageWidth = getWord();
        if (imageWidth < 1 || imageWidth > maxImageSide)
            fail(jpegBadWidth);
        componentCount = getByte();
        if (componentCount > maxFrameComponents)
            fail(jpegTooManyComponents);
        // Eight fixed bytes, including the length itself, plus three per component: 17 for a
        // colour picture.
        if (length != 8 + 3 * componentCount)
            fail(jpegBadFrameLength);
        for (int i = 0; i < componentCount; ++i) {
            FrameComponent& component = components[i];
            component.id = getByte();
            const int sampling = getByte();
            component.h = sampling >> 4;
            component.v = sampling & 15;
            component.quantSelector = getByte();
        }
    }

    // Stops right after the frame header. The tables met on the way are already stored, and
    // reading continues from this point in begin().
    void readHeaders() {
        locateStartOfImage();
        switch (readMarker()) {
        case markerSof0: frameKind = JpegFrameKind::baseline; break;
        case markerSof1: frameKind = JpegFrameKind::extended; break;
        case markerSof2:
            frameKind = JpegFrameKind::progressive;
            progressive = true;
            break;
        case markerSof9: fail(jpegArithmeticCoding);
        default: fail(jpegUnsupportedFrame);
        }
        readFrameHeader();
        refuseFrameBeyondData();
    }

    // Every block of the first component costs at least one bit of entropy-coded data (its DC
    // code), so a frame header that announces more blocks than the rest of the file has bits
    // is refused before anything of the frame's size is allocated. Unknown sizes pass.
    void refuseFrameBeyondData() {
        const long long streamLeft = stream->bytesLeft();
        if (streamLeft < 0)
            return;
        // The factors have not been validated yet, so they are clamped to 1..4. That keeps zero
        // out of the divisors below.
        int largestH = 1, largestV = 1;
        for (int i = 0; i < componentCount; ++i) {
            largestH = std::max(largestH, std::clamp(components[i].h, 1, 4));
            largestV = std::max(largestV, std::clamp(components[i].v, 1, 4));
        }
        const long long h = std::clamp(components[0].h, 1, 4), v = std::clamp(components[0].v, 1, 4);
        const long long columns = ceilDiv64(ceilDiv64(imageWidth * h, largestH), 8);
        const long long rows = ceilDiv64(ceilDiv64(imageHeight * v, largestV), 8);
        // The bytes already buffered are added because bytesLeft no longer counts them. A
        // greyscale frame of 8192 x 8192 has 1024 * 1024 = 1048576 blocks and is refused when
        // these three terms come to less than 131072 bytes. The slack alone gives 8192 bits,
        // enough for 1024 x 512 pixels with one block per 8 x 8.
        const long long bits = 8 * (streamLeft + inputLeft + frameDataSlack);
        if (columns * rows > bits)
            fail(jpegFrameBeyondData);
    }

    static long long ceilDiv64(long long a, long long b) { return (a + b - 1) / b; }

    // ---- Huffman decoding tables ----------------------------------------------------------

    void buildDecodingTable(HuffmanSlot& table) {
        std::fill(std::begin(table.lookup), std::end(table.lookup), huffmanUnassigned);
        std::fill(std::begin(table.lookupLength), std::end(table.lookupLength), uint8_t{8});
        for (auto& node : table.tree)
            node[0] = node[1] = huffmanUnassigned;
        int nodesUsed = 0;

        // Canonical code assignment; codes that would not fit their length belong to a
        // broken table and are left out.
        int code = 0;
        int valueIndex = 0;
        for (int length = 1; length <= 16; ++length) {
            for (int i = 0; i < table.counts[length - 1]; ++i, ++code) {
                const int16_t symbol = table.values[valueIndex++];
                // The symbol index has already moved on, so leaving out a code does not shift the
                // symbols of the codes after it.
                if (code >= (1 << length))
                    continue;
                if (length <= 8) {
                    // A short code owns every 8-bit pattern that begins with it. Code 101 of
                    // length 3 has shift 5 and first 160, so entries 160..191 all get its symbol
                    // and the length 3.
                    const int shift = 8 - length;
                    const int first = code << shift;
                    for (int j = 0; j < (1 << shift); ++j) {
                        table.lookup[first + j] = symbol;
                        table.lookupLength[first + j] = static_cast<uint8_t>(length);
                    }
                    continue;
                }
                // Walk the bits below the first 8 through the tree, adding nodes as needed.
                int16_t* entry = &table.lookup[code >> (length - 8)];
                bool placed = true;
                // A 10-bit code takes two steps: its top 8 bits choose the look-up entry, bit 1
                // the branch in the first node and bit 0 the branch in the second. An unassigned
                // entry on the way is turned into a new node.
                for (int bit = length - 9; bit >= 0; --bit) {
                    if (*entry >= 0 && *entry != huffmanUnassigned) {
                        placed = false;     // a shorter code already ends here
                        break;
                    }
                    if (*entry == huffmanUnassigned) {
                        // When the nodes run out the code is left unplaced, and its bits decode as
                        // symbol 0 like any undefined code.
                        if (nodesUsed == maxHuffmanNodes) {
                            placed = false;
                            break;
                        }
                        *entry = static_cast<int16_t>(-(++nodesUsed));
                    }
                    entry = &table.tree[-*entry - 1][(code >> bit) & 1];
                }
                if (placed && *entry == huffmanUnassigned)
                    *entry = symbol;
            }
            // The next longer codes continue from the following code with a zero appended, as
            // canonical assignment requires.
            code <<= 1;
        }

        // Joins a symbol and its value bits for every 8-bit pattern that contains both, which
        // saves decodeSequentialBlock a second read from the bit buffer. Patterns that lead into
        // the tree, or whose symbol has no value bits, stay 0 and take the ordinary path.
        for (int peek = 0; peek < 256; ++peek) {
            table.shortAc[peek] = 0;
            const int symbol = table.lookup[peek];
            if (symbol < 0 || symbol == huffmanUnassigned)
                continue;
            const int length = table.lookupLength[peek];
            const int run = symbol >> 4;
            const int size = symbol & 15;
            if (size == 0 || length + size > 8)
                continue;
            // Take a 3-bit code for symbol 12 hex, run 1 and size 2, followed by the bits 01. The
            // raw value 1 is below 2, so it becomes 1 - 4 + 1 = -2.
            const int bits = (peek >> (8 - length - size)) & ((1 << size) - 1);
            const int value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
            // The example packs to -2 * 256 + 16 + 5 = -491. Shifting right by 8 gives back -2,
            // the middle four bits the run 1 and the low four the 5 bits used. The value is never
            // 0 for a size above 0, so 0 is free to mean no entry.
            table.shortAc[peek] = static_cast<int16_t>(value * 256 + run * 16 + length + size);
        }
    }

    // ---- Decoding set-up ------------------------------------------------------------------

    void chooseScanType() {
        if (componentCount != 1 && componentCount != 3)
            fail(jpegUnsupportedComponents);
        if (componentCount == 1) {
            // One component is never interleaved: its sampling factors do not matter.
            scanType = ScanType::greyscale;
            components[0].blockH = components[0].blockV = 1;
            maxH = maxV = 1;
            mcuWidth = mcuHeight = 8;
            return;
        }
        const FrameComponent& y = components[0];
        for (int i = 1; i < 3; ++i)
            if (components[i].h != 1 || components[i].v != 1)
                fail(jpegUnsupportedSampling);
        if (y.h == 1 && y.v == 1)
            scanType = ScanType::h1v1;
        else if (y.h == 2 && y.v == 1)
            scanType = ScanType::h2v1;
        else if (y.h == 1 && y.v == 2)
            scanType = ScanType::h1v2;
        else if (y.h == 2 && y.v == 2)
            scanType = ScanType::h2v2;
        else
            fail(jpegUnsupportedSampling);
        for (int i = 0; i < 3; ++i) {
            components[i].blockH = components[i].h;
            components[i].blockV = components[i].v;
        }
        maxH = y.h;
        maxV = y.v;
        mcuWidth = 8 * maxH;
        mcuHeight = 8 * maxV;
    }

    static int ceilDiv(int a, int b) { return (a + b - 1) / b; }

    // Interleaved layout of the given frame components (T.81 order: each component's blocks in
    // raster order, components one after another).
    McuLayout interleavedLayout(const int* frameIndices, int count) const {
        McuLayout layout;
        // Rounding up gives whole MCUs that may reach past the picture. A width of 17 with maxH 2
        // needs 3 blocks and so 2 MCUs, 32 pixels across.
        layout.mcusPerRow = ceilDiv(ceilDiv(imageWidth, 8), maxH);
        layout.mcusPerColumn = ceilDiv(ceilDiv(imageHeight, 8), maxV);
        for (int i = 0; i < count; ++i) {
            const FrameComponent& component = components[frameIndices[i]];
            for (int by = 0; by < component.blockV; ++by)
                for (int bx = 0; bx < component.blockH; ++bx) {
                    const int block = layout.blocksPerMcu++;
                    // This is the index in the frame, not in the scan. decodeProgressiveScan gets
                    // the scan index from scanIndexOf instead.
                    layout.blockComponent[block] = static_cast<uint8_t>(frameIndices[i]);
                    layout.blockX[block] = static_cast<uint8_t>(bx);
                    layout.blockY[block] = static_cast<uint8_t>(by);
                }
        }
        return layout;
    }

    // Allocates what every picture needs for output, sized for one MCU row and not for the whole
    // picture. The layout has to exist first, because the buffer sizes come from it.
    void prepareOutput() {
        chooseScanType();
        const int all[3] = {0, 1, 2};
        outputLayout = interleavedLayout(all, componentCount);
        blocksPerMcuRow = outputLayout.blocksPerMcu * outputLayout.mcusPerRow;
        if (blocksPerMcuRow > maxBlocksPerMcuRow)
            fail(jpegTooManyBlocks);

        bytesPerPixel = componentCount == 1 ? 1 : 4;
        // Rounded up to 16 pixels, the widest MCU, because the gather and convert steps write
        // whole MCUs. A width of 17 gives room for 32 pixels; nextLine reports only the 17 to the
        // caller.
        const int lineBytes = ceilDiv(imageWidth, 16) * 16 * bytesPerPixel;
        lineBuffers[0] = allocateArray<uint8_t>(lineBytes);
        lineBuffers[1] = allocateArray<uint8_t>(lineBytes);
        const int linePixels = ceilDiv(imageWidth, 16) * 16;
        lumaLine = allocateArray<uint8_t>(linePixels);
        redTerm = allocateArray<int16_t>(linePixels);
        greenTerm = allocateArray<int16_t>(linePixels);
        blueTerm = allocateArray<int16_t>(linePixels);
        coefficients = allocateArray<int16_t>(size_t{64} * blocksPerMcuRow);
        samples = allocateArray<uint8_t>(size_t{64} * blocksPerMcuRow);
        filledUpTo = allocateArray<uint8_t>(blocksPerMcuRow);
        // 63 declares each block fully used, so its first clearing covers all eight rows.
        std::fill(filledUpTo, filledUpTo + blocksPerMcuRow, uint8_t{63});
        linesLeft = imageHeight;
        // Zero makes the first nextLine call decode an MCU row before it returns anything.
        linesLeftInMcuRow = 0;

        int* tables = allocateArray<int>(4 * 256);
        crToR = tables;
        cbToB = tables + 256;
        crToG = tables + 512;
        cbToG = tables + 768;
        for (int i = 0; i < 256; ++i) {
            const int c = i - 128;
            // The factors have 16 fraction bits, 91882 / 65536 being about 1.402, and 32768 adds
            // the rounding half. For i = 255, c is 127 and the entry is 178; for i = 0 it is -179.
            crToR[i] = (91882 * c + 32768) >> 16;
            cbToB[i] = (116130 * c + 32768) >> 16;
            // The two green parts stay unshifted so that gatherChroma can add them first and round
            // once. Only the Cb part carries the rounding half; putting it in both would lift the
            // result.
            crToG[i] = -46802 * c;
            cbToG[i] = -22554 * c + 32768;
        }
    }

    // ---- Scan headers ---------------------------------------------------------------------

    void readScanHeader() {
        const int length = getWord();
        scanCount = getByte();
        if (length != 6 + 2 * scanCount || scanCount < 1 || scanCount > maxScanComponents)
            fail(jpegBadScanHeader);
        for (int i = 0; i < scanCount; ++i) {
            const int id = getByte();
            const int tables = getByte();
            int frameIndex = -1;
            // Scans name components by the identifier from the frame header, which can be any
            // byte, so it is translated into an index here. If identifiers repeat, the first match
            // is taken.
            for (int c = 0; c < componentCount; ++c)
                if (components[c].id == id) {
                    frameIndex = c;
                    break;
                }
            if (frameIndex < 0)
                fail(jpegBadScanComponent);
            scanComponents[i] = {frameIndex, tables >> 4, (tables & 15) + 4};
        }
        spectralStart = getByte();
        spectralEnd = getByte();
        const int approximation = getByte();
        approxHigh = approximation >> 4;
        approxLow = approximation & 15;
        // A sequential scan covers the whole block, so the bytes in the file are overridden and
        // setUpScan asks for both a DC and an AC table.
        if (!progressive) {
            spectralStart = 0;
            spectralEnd = 63;
        }
    }

    // Prepares everything that starts afresh with a scan: block walk, decoding tables, predictors,
    // end-of-band run and restart count. It reads the first coded bytes at its end, so the scan
    // header has to be fully consumed before.
    void setUpScan() {
        if (scanCount == 1) {
            // A one-component scan walks that component's own blocks, one per MCU.
            const int index = scanComponents[0].frameIndex;
            const FrameComponent& component = components[index];
            scanLayout = McuLayout{};
            scanLayout.blocksPerMcu = 1;
            scanLayout.blockComponent[0] = static_cast<uint8_t>(index);
            // Such a scan leaves out blocks that only pad an MCU. For width 17 and luma of two
            // blocks per MCU, this gives ceil(17 / 8) = 3 blocks per row, where an interleaved
            // scan has 2 MCUs with 4.
            scanLayout.mcusPerRow = ceilDiv(ceilDiv(imageWidth * component.blockH, maxH), 8);
            scanLayout.mcusPerColumn = ceilDiv(ceilDiv(imageHeight * component.blockV, maxV), 8);
        } else {
            int indices[maxScanComponents];
            for (int i = 0; i < scanCount; ++i)
                indices[i] = scanComponents[i].frameIndex;
            scanLayout = interleavedLayout(indices, scanCount);
        }

        for (int i = 0; i < scanCount; ++i) {
            const ScanComponent& scanComponent = scanComponents[i];
            const bool needDc = spectralStart == 0;
            const bool needAc = spectralEnd > 0;
            if ((needDc && !huffmanDefined(scanComponent.dcSlot)) ||
                (needAc && !huffmanDefined(scanComponent.acSlot)))
                fail(jpegUndefinedHuffmanTable);
            const int selector = components[scanComponent.frameIndex].quantSelector;
            if (selector > 3 || !quantDefined[selector])
                fail(jpegUndefinedQuantTable);
        }

        // Repeated for every scan, since table segments may stand between the scans of a
        // progressive file and replace raw tables whose decoding form was already built.
        for (HuffmanSlot* slot : huffman)
            if (slot)
                buildDecodingTable(*slot);

        for (FrameComponent& component : components)
            component.predictor = 0;
        endOfBandRun = 0;
        if (restartInterval) {
            // The count starts full, so no marker is expected before the first MCU.
            mcusUntilRestart = restartInterval;
            nextRestartNumber = 0;
        }
        primeBits();
    }

    bool huffmanDefined(int slot) const { return slot < huffmanSlotCount && huffman[slot]; }

    // Sequential output expects the one scan to carry every component in frame order.
    void requireInterleavedScan() {
        bool complete = scanCount == componentCount;
        for (int i = 0; complete && i < scanCount; ++i)
            complete = scanComponents[i].frameIndex == i;
        if (!complete)
            fail(jpegBadScanHeader);
    }

    // ---- Restart markers ------------------------------------------------------------------

    void processRestartIfDue() {
        if (!restartInterval)
            return;
        if (mcusUntilRestart == 0) {
            // What is left in the bit buffer is padding and supplied one-bits. The marker itself
            // was pushed back by getEntropyByte, so the byte search below still finds it.
            resetBits();
            int byte = 0;
            int searched = 0;
            // Stray bytes before the marker are tolerated up to the limit; after that the scan is
            // given up.
            while (searched < restartSearchLimit) {
                byte = getByte();
                ++searched;
                if (byte == 0xFF)
                    break;
            }
            if (byte != 0xFF)
                fail(jpegBadRestartMarker);
            do
                byte = getByte();
            while (byte == 0xFF);
            // The markers count 0 to 7 and start over. A different number means that coded data
            // was lost or repeated, and decoding stops instead of placing blocks wrongly.
            if (byte != markerRst0 + nextRestartNumber)
                fail(jpegBadRestartMarker);

            for (FrameComponent& component : components)
                component.predictor = 0;
            endOfBandRun = 0;
            mcusUntilRestart = restartInterval;
            nextRestartNumber = (nextRestartNumber + 1) & 7;
            primeBits();
        }
        // Counts the MCU that the caller is about to decode.
        --mcusUntilRestart;
    }

    // ---- Sequential blocks ----------------------------------------------------------------

    void decodeSequentialBlock(int block, const ScanComponent& scanComponent) {
        int16_t* coefficient = coefficients + size_t{64} * block;
        FrameComponent& component = components[scanComponent.frameIndex];
        const HuffmanSlot& dcTable = *huffman[scanComponent.dcSlot];
        const HuffmanSlot& acTable = *huffman[scanComponent.acSlot];

        // Clear only the rows the previous use of this array reached.
        for (int row = 0; row < rowsReached[filledUpTo[block]]; ++row)
            std::memset(coefficient + row * 8, 0, 8 * sizeof(int16_t));

        const int dcSize = decodeHuffman(dcTable);
        // The mask keeps the size within what getBits can deliver even when a broken table yields
        // a larger symbol.
        component.predictor = static_cast<int16_t>(component.predictor + receiveExtend(dcSize & 15));
        coefficient[0] = component.predictor;

        int last = 0;
        for (int k = 1; k < 64; ++k) {
            if (bitCount < 16)
                fillBits();
            // A non-zero entry settles code, run and value in one step. At least 16 bits are
            // present at this point, and an entry uses 8 at most.
            const int shortCode = acTable.shortAc[bitBuffer >> 24];
            if (shortCode) {
                bitBuffer <<= shortCode & 15;
                bitCount -= shortCode & 15;
                // The run moves k to the coefficient's own position. The check comes before the
                // write because a run from broken data can lead beyond the 64 entries.
                k += (shortCode >> 4) & 15;
                if (k > 63)
                    fail(jpegCorruptData);
                coefficient[zigzagToNatural[k]] = static_cast<int16_t>(shortCode >> 8);
                last = k;
                continue;
            }
            const int symbol = decodeHuffman(acTable);
            const int run = symbol >> 4;
            const int size = symbol & 15;
            if (size == 0) {
                // Size 0 with a run below 15 ends the block. Undefined codes decode as symbol 0
                // and end up here too.
                if (run != 15)
                    break;
                // Fifteen here and one more from the loop's own increment.
                k += 15;        // sixteen zeros
                continue;
            }
            k += run;
            if (k > 63)
                fail(jpegCorruptData);
            coefficient[zigzagToNatural[k]] = static_cast<int16_t>(receiveExtend(size));
            last = k;
        }
        // Read twice later: by produceMcuRow to recognise a DC-only block, and by the next MCU row
        // to know how much to clear.
        filledUpTo[block] = static_cast<uint8_t>(last);
    }

    // Decodes just the blocks of one output row, so a sequential picture never needs all its
    // coefficients in memory. It must be called in order, because the bit reader and the
    // predictors carry on from the previous row.
    void decodeSequentialMcuRow() {
        const McuLayout& layout = outputLayout;
        for (int mcu = 0; mcu < layout.mcusPerRow; ++mcu) {
            processRestartIfDue();
            for (int b = 0; b < layout.blocksPerMcu; ++b) {
                const int frameIndex = layout.blockComponent[b];
                decodeSequentialBlock(mcu * layout.blocksPerMcu + b, scanComponents[frameIndex]);
            }
        }
        // After the picture's last MCU row the reader goes on to the next marker. If the file
        // stops right after its coded data, this search is served by the supplied end marker and
        // ranPastData becomes true.
        if (++mcuRowsDone == layout.mcusPerColumn) {
            // Consume the markers behind the scan's data.
            resetBits();
            readMarker();
        }
    }

    // ---- Progressive scans ----------------------------------------------------------------

    void allocateProgressiveStore() {
        for (int i = 0; i < componentCount; ++i) {
            FrameComponent& component = components[i];
            component.blocksPerRow = outputLayout.mcusPerRow * component.blockH;
            component.blocksPerColumn = outputLayout.mcusPerColumn * component.blockV;
            const size_t blocks = size_t(component.blocksPerRow) * component.blocksPerColumn;
            component.dcStore = allocateArray<int16_t>(blocks);
            component.acStore = allocateArray<int16_t>(blocks * 64);
        }
    }

    void validateProgressiveScan() {
        // A scan carries either DC alone or a band of AC coefficients, and AC scans have a single
        // component. decodeProgressiveScan depends on this when it tells the two apart by
        // spectralStart.
        if (spectralStart > spectralEnd || spectralEnd > 63 ||
            (spectralStart == 0 && spectralEnd != 0) || (spectralStart > 0 && scanCount != 1))
            fail(jpegBadSpectralSelection);
        // Each refinement adds exactly one bit below those already sent.
        if (approxHigh != 0 && approxLow != approxHigh - 1)
            fail(jpegBadSuccessiveApproximation);
    }

    void decodeDcFirst(int16_t* dc, FrameComponent& component, const ScanComponent& scanComponent) {
        const int size = decodeHuffman(*huffman[scanComponent.dcSlot]) & 15;
        // The predictor stays unscaled and only the stored value is scaled. A predictor of 10, a
        // difference of 5 and approxLow 1 leave 15 in the predictor and store 30.
        component.predictor = static_cast<int16_t>(component.predictor + receiveExtend(size));
        *dc = static_cast<int16_t>(component.predictor * (1 << approxLow));
    }

    // Works on raw bits without a Huffman code. The bit at approxLow is still 0 from the coarser
    // scan, so OR adds it for negative values as well: -4 | 1 is -3.
    void decodeDcRefine(int16_t* dc) {
        if (getBit())
            *dc = static_cast<int16_t>(*dc | (1 << approxLow));
    }

    void decodeAcFirst(int16_t* ac, const ScanComponent& scanComponent) {
        // An earlier block announced that this one has nothing in the band, so no bits are read
        // for it.
        if (endOfBandRun > 0) {
            --endOfBandRun;
            return;
        }
        const HuffmanSlot& table = *huffman[scanComponent.acSlot];
        for (int k = spectralStart; k <= spectralEnd; ++k) {
            const int symbol = decodeHuffman(table);
            const int run = symbol >> 4;
            const int size = symbol & 15;
            if (size == 0) {
                if (run < 15) {
                    // The run includes the current block, hence the minus one. A run of 3 with the
                    // bits 101 gives 8 - 1 + 5 = 12 further blocks to skip.
                    endOfBandRun = (1 << run) - 1 + getBits(run);
                    return;
                }
                k += 15;
                continue;
            }
            k += run;
            if (k > 63)
                fail(jpegCorruptData);
            // Scaled by multiplication because the value may be negative.
            ac[zigzagToNatural[k]] = static_cast<int16_t>(receiveExtend(size) * (1 << approxLow));
        }
    }

    // One correction bit for a coefficient that is already non-zero.
    void refineNonZero(int16_t* coefficient, int positive, int negative) {
        // The correction moves the value away from zero: with approxLow 0, 6 becomes 7 and -4
        // becomes -5. If that bit is already set, the coefficient stays as it is, though the
        // correction bit has been read.
        if (getBit() && (*coefficient & positive) == 0)
            *coefficient = static_cast<int16_t>(*coefficient + (*coefficient >= 0 ? positive : negative));
    }

    // Two things share the bit stream here: new coefficients, announced by Huffman symbols, and
    // one correction bit for each non-zero coefficient passed. The order of reads is fixed by the
    // format, so the sign bit of a new coefficient has to be taken before the corrections on the
    // way to it.
    void decodeAcRefine(int16_t* ac, const ScanComponent& scanComponent) {
        const int positive = 1 << approxLow;
        const int negative = -positive;
        int k = spectralStart;
        if (endOfBandRun == 0) {
            const HuffmanSlot& table = *huffman[scanComponent.acSlot];
            for (; k <= spectralEnd; ++k) {
                const int symbol = decodeHuffman(table);
                int run = symbol >> 4;
                const int size = symbol & 15;
                int value = 0;
                if (size == 0) {
                    if (run < 15) {
                        // No minus one here, unlike decodeAcFirst, because this block still has to
                        // go through the loop below, which then takes it off the count.
                        endOfBandRun = (1 << run) + getBits(run);
                        break;      // the rest of the band is refined below
                    }
                } else {
                    // A coefficient that first appears in a refinement scan can have only the one
                    // bit being refined, so its size must be 1.
                    if (size != 1)
                        fail(jpegCorruptData);
                    value = getBit() ? positive : negative;
                }
                // Skip `run` zero coefficients, refining the non-zero ones passed on the way.
                for (; k <= spectralEnd; ++k) {
                    int16_t* coefficient = &ac[zigzagToNatural[k]];
                    if (*coefficient != 0)
                        refineNonZero(coefficient, positive, negative);
                    else if (run-- == 0)
                        break;
                }
                if (value != 0) {
                    if (k > 63)
                        fail(jpegCorruptData);
                    ac[zigzagToNatural[k]] = static_cast<int16_t>(value);
                }
            }
        }
        // Reached both when the run began in this block, with k where the symbols ended, and when
        // it began earlier, with k at the start of the band. Finished bands still carry correction
        // bits, so they cannot simply be skipped as in the first pass.
        if (endOfBandRun > 0) {
            for (; k <= spectralEnd; ++k) {
                int16_t* coefficient = &ac[zigzagToNatural[k]];
                if (*coefficient != 0)
                    refineNonZero(coefficient, positive, negative);
            }
            --endOfBandRun;
        }
    }

    // Goes through one scan completely and adds its bits to the stores. The start of the band and
    // approxHigh choose one of four block decoders.
    void decodeProgressiveScan() {
        const McuLayout& layout = scanLayout;
        const bool dcScan = spectralStart == 0;
        const bool refine = approxHigh != 0;
        for (int mcuY = 0; mcuY < layout.mcusPerColumn; ++mcuY)
            for (int mcuX = 0; mcuX < layout.mcusPerRow; ++mcuX) {
                processRestartIfDue();
                for (int b = 0; b < layout.blocksPerMcu; ++b) {
                    const ScanComponent& scanComponent = scanComponents[scanCount == 1 ? 0 : scanIndexOf(b)];
                    FrameComponent& component = components[layout.blockComponent[b]];
                    // In a one-component scan the MCU position is the block position. Interleaved
                    // scans multiply by the component's blocks per MCU and add the offset: MCU 3
                    // with two blocks across and offset 1 is block column 7.
                    int blockX = mcuX, blockY = mcuY;
                    if (scanCount > 1) {
                        blockX = mcuX * component.blockH + layout.blockX[b];
                        blockY = mcuY * component.blockV + layout.blockY[b];
                    }
                    if (blockX >= component.blocksPerRow || blockY >= component.blocksPerColumn)
                        fail(jpegTooManyBlocks);
                    const size_t block = size_t(blockY) * component.blocksPerRow + blockX;
                    if (dcScan) {
                        if (refine)
                            decodeDcRefine(&component.dcStore[block]);
                        else
                            decodeDcFirst(&component.dcStore[block], component, scanComponent);
                    } else if (refine) {
                        decodeAcRefine(&component.acStore[block * 64], scanComponent);
                    } else {
                        decodeAcFirst(&component.acStore[block * 64], scanComponent);
                    }
                }
            }
    }

    // Which scan component a block of an interleaved scan MCU belongs to.
    int scanIndexOf(int block) const {
        int first = 0;
        for (int i = 0; i < scanCount; ++i) {
            const FrameComponent& component = components[scanComponents[i].frameIndex];
            first += component.blockH * component.blockV;
            if (block < first)
                return i;
        }
        return scanCount - 1;
    }

    // All scans must be read before the first line can be shown, because later ones still refine
    // earlier coefficients. A file that stops between scans also ends the loop, through the
    // supplied end marker, and the picture is made from what has arrived.
    void decodeProgressiveScans() {
        allocateProgressiveStore();
        for (;;) {
            const int marker = readMarker();
            if (marker == markerEoi)
                break;
            if (marker != markerSos)
                fail(jpegUnexpectedMarker);
            readScanHeader();
            validateProgressiveScan();
            setUpScan();
            decodeProgressiveScan();
            resetBits();
        }
    }

    // Brings stored blocks into the same order as sequential decoding leaves them, so the rest of
    // the output path is shared.
    void copyProgressiveMcuRow() {
        const McuLayout& layout = outputLayout;
        for (int mcu = 0; mcu < layout.mcusPerRow; ++mcu)
            for (int b = 0; b < layout.blocksPerMcu; ++b) {
                const FrameComponent& component = components[layout.blockComponent[b]];
                const int blockX = mcu * component.blockH + layout.blockX[b];
                const int blockY = mcuRowsDone * component.blockV + layout.blockY[b];
                const size_t source = size_t(blockY) * component.blocksPerRow + blockX;
                int16_t* target = coefficients + size_t{64} * (mcu * layout.blocksPerMcu + b);
                std::memcpy(target, &component.acStore[source * 64], 64 * sizeof(int16_t));
                // After the copy, which would otherwise put the unused AC entry 0 in its place.
                target[0] = component.dcStore[source];
            }
        ++mcuRowsDone;
    }

    // ---- Beginning -------------------------------------------------------------------------

    void begin() {
        prepareOutput();
        if (progressive) {
            decodeProgressiveScans();
        } else {
            const int marker = readMarker();
            if (marker != markerSos)
                fail(jpegUnexpectedMarker);
            readScanHeader();
            requireInterleavedScan();
            setUpScan();
        }
        begun = true;
    }

    // ---- Output ----------------------------------------------------------------------------

    void produceMcuRow() {
        if (progressive)
            copyProgressiveMcuRow();
        else
            decodeSequentialMcuRow();
        const int blocksPerMcu = outputLayout.blocksPerMcu;
        const int16_t* tables[maxBlocksPerMcu];
        for (int b = 0; b < blocksPerMcu; ++b) {
            // Looked up once per position in the MCU, since the pattern of components repeats. A
            // selector without a table falls back to zeros, which also keeps quant from being
            // indexed outside its four tables.
            const int selector = components[outputLayout.blockComponent[b]].quantSelector;
            tables[b] = selector <= 3 && quantDefined[selector] ? quant[selector] : unusedQuant;
        }
        for (int block = 0, b = 0; block < blocksPerMcuRow; ++block, b = b + 1 == blocksPerMcu ? 0 : b + 1) {
            const int16_t* table = tables[b];
            const int16_t* coefficient = coefficients + size_t{64} * block;
            uint8_t* sample = samples + size_t{64} * block;
            if (!progressive && filledUpTo[block] == 0) {
                // Only DC: the transform of a flat block is flat.
                const int16_t dc = static_cast<int16_t>(coefficient[0] * table[0] + 16);
                std::memset(sample, std::clamp((dc >> 5) + 128, 0, 255), 64);
            } else {
                inverseDct(coefficient, table, sample);
            }
        }
    }

    // Copies line `row` of the current MCU row's luma blocks into out.
    void gatherLuma(int row, uint8_t* out) const {
        const int mcuBytes = outputLayout.blocksPerMcu * 64;
        const int rowOffset = (row >> 3) * maxH * 64 + (row & 7) * 8;
        for (int mcu = 0; mcu < outputLayout.mcusPerRow; ++mcu) {
            const uint8_t* source = samples + mcu * mcuBytes + rowOffset;
            for (int block = 0; block < maxH; ++block, out += 8)
                std::memcpy(out, source + block * 64, 8);
        }
    }

    // The chroma terms of line `row`, one per pixel: each chroma sample covers maxH pixels
    // across (and maxV lines down, so both lines of a pair share them).
    void gatherChroma(int row) const {
        const int mcuBytes = outputLayout.blocksPerMcu * 64;
        const int chromaOffset = maxH * maxV * 64 + (row / maxV) * 8;
        int pixel = 0;
        for (int mcu = 0; mcu < outputLayout.mcusPerRow; ++mcu) {
            const uint8_t* cb = samples + mcu * mcuBytes + chromaOffset;
            const uint8_t* cr = cb + 64;
            for (int i = 0; i < 8; ++i) {
                const int16_t red = static_cast<int16_t>(crToR[cr[i]]);
                // Shifted after the sum so that the fraction bits of both parts count in the
                // rounding.
                const int16_t green = static_cast<int16_t>((cbToG[cb[i]] + crToG[cr[i]]) >> 16);
                const int16_t blue = static_cast<int16_t>(cbToB[cb[i]]);
                for (int repeat = 0; repeat < maxH; ++repeat, ++pixel) {
                    redTerm[pixel] = red;
                    greenTerm[pixel] = green;
                    blueTerm[pixel] = blue;
                }
            }
        }
    }

    // R = Y + red term, G = Y + green term, B = Y + blue term, each clamped to 0..255, then 0.
    void convertPixels(const uint8_t* luma, uint8_t* out) const {
        // Whole MCUs, hence a multiple of 8: the vector loop needs no remainder and stays inside
        // the padded line buffers.
        const int count = outputLayout.mcusPerRow * mcuWidth;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (int i = 0; i < count; i += 8, out += 32) {
            const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + i)), zero);
            // Unaligned loads, because the buffers are aligned to 8 bytes only. The 16-bit sums
            // cannot overflow, as luma is at most 255 and the terms stay within a few hundred.
            const __m128i r = _mm_add_epi16(y, _mm_loadu_si128(reinterpret_cast<const __m128i*>(redTerm + i)));
            const __m128i g = _mm_add_epi16(y, _mm_loadu_si128(reinterpret_cast<const __m128i*>(greenTerm + i)));
            const __m128i b = _mm_add_epi16(y, _mm_loadu_si128(reinterpret_cast<const __m128i*>(blueTerm + i)));
            // Saturating packs do the clamping.
            const __m128i rg = _mm_unpacklo_epi8(_mm_packus_epi16(r, zero), _mm_packus_epi16(g, zero));
            const __m128i bx = _mm_unpacklo_epi8(_mm_packus_epi16(b, zero), zero);
            // Interleaving the pairs R G and B 0 gives four bytes per pixel in the same order as
            // the plain loop below.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rg, bx));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(rg, bx));
        }
#else
        for (int i = 0; i < count; ++i, out += 4) {
            out[0] = static_cast<uint8_t>(std::clamp(luma[i] + redTerm[i], 0, 255));
            out[1] = static_cast<uint8_t>(std::clamp(luma[i] + greenTerm[i], 0, 255));
            out[2] = static_cast<uint8_t>(std::clamp(luma[i] + blueTerm[i], 0, 255));
            out[3] = 0;
        }
#endif
    }

    // Expects the chroma terms for this row to be in place already. For the second line of a pair
    // the terms of the first are used again.
    void convertLine(int row, uint8_t* out) {
        gatherLuma(row, lumaLine);
        convertPixels(lumaLine, out);
    }

    // Returns 0 with a line or 1 when the picture is finished. The line points into the decoder's
    // own buffers, so later calls overwrite it, and a failure or the decoder's destruction frees
    // it.
    int nextLine(const uint8_t** line, int* lengthBytes) {
        if (linesLeft == 0)
            return 1;
        if (linesLeftInMcuRow == 0) {
            produceMcuRow();
            linesLeftInMcuRow = mcuHeight;
        }
        const int row = mcuHeight - linesLeftInMcuRow;
        const bool twoLines = scanType == ScanType::h1v2 || scanType == ScanType::h2v2;
        const uint8_t* result = lineBuffers[0];
        if (scanType == ScanType::greyscale) {
            gatherLuma(row, lineBuffers[0]);
        } else if (!twoLines) {
            gatherChroma(row);
            convertLine(row, lineBuffers[0]);
        } else if (linesLeftInMcuRow % 2 == 0) {
            gatherChroma(row);
            convertLine(row, lineBuffers[0]);
            convertLine(row + 1, lineBuffers[1]);
        } else {
            result = lineBuffers[1];
        }
        *line = result;
        *lengthBytes = imageWidth * bytesPerPixel;
        --linesLeftInMcuRow;
        --linesLeft;
        return 0;
    }
};

JpegDecoder::JpegDecoder() : state(std::make_unique<JpegState>()) {}

// Frees the memory held through the allocation records, which JpegState does not do by itself. The
// stream is neither closed nor detached here.
JpegDecoder::~JpegDecoder() {
    state->releaseAll();
}

// Always returns a decoder, also when the headers could not be read; callers have to look at
// errorCode. The decoder keeps a pointer to the stream, which must outlive its use.
std::unique_ptr<JpegDecoder> JpegDecoder::open(ByteStream& stream) {
    std::unique_ptr<JpegDecoder> decoder(new JpegDecoder());
    JpegState& state = *decoder->state;
    // Set before run(), because a failure in readHeaders reads from this pointer to detach the
    // stream.
    state.stream = &stream;
    stream.attach();
    state.run([&] { state.readHeaders(); });
    return decoder;
}

int JpegDecoder::errorCode() const {
    return state->error;
}

int JpegDecoder::width() const {
    return state->imageWidth;
}

int JpegDecoder::height() const {
    return state->imageHeight;
}

// Calling it again after success changes nothing and returns 0. After any failure it returns -1,
// with the reason in errorCode.
int JpegDecoder::beginDecoding() {
    if (state->error)
        return -1;
    if (state->begun)
        return 0;
    return state->run([&] { state->begin(); }) ? 0 : -1;
}

// Returns 0 with a line, 1 after the last line, and -1 when decoding was not begun or had failed
// before. A failure during this very call gives jpegCorruptData whatever its cause, and the
// precise code is in errorCode; line and lengthBytes are not set then.
int JpegDecoder::decodeLine(const unsigned char** line, int* lengthBytes) {
    if (state->error || !state->begun)
        return -1;
    int result = 0;
    if (!state->run([&] { result = state->nextLine(line, lengthBytes); }))
        return jpegCorruptData;
    return result;
}

int JpegDecoder::componentCount() const {
    return state->componentCount;
}

// 0 until beginDecoding has set up the output, then 1 for greyscale and 4 for colour.
int JpegDecoder::bytesPerPixel() const {
    return state->bytesPerPixel;
}

JpegFrameKind JpegDecoder::frameKind() const {
    return state->frameKind;
}

// The factor as the file states it, which for a one-component picture may differ from the layout
// used. An index outside the frame's components gives 0.
int JpegDecoder::samplingH(int component) const {
    return component >= 0 && component < state->componentCount ? state->components[component].h : 0;
}

int JpegDecoder::samplingV(int component) const {
    return component >= 0 && component < state->componentCount ? state->components[component].v : 0;
}

// The latest value read. Later segments can still change it while decoding proceeds.
int JpegDecoder::restartInterval() const {
    return state->restartInterval;
}

// Conclusive only after the last line, since earlier calls may not have reached the end of the
// data yet.
bool JpegDecoder::dataEndedEarly() const {
    return state->ranPastData;
}

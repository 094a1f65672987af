#pragma once
// Where the JPEG decoder gets its bytes from: an abstract stream and the file-backed one the
// texture loaders use.

#include <cstdio>

class ByteStream {
public:
    virtual ~ByteStream() = default;

    // Reads up to maxBytes into buffer. Returns the count read (0 once the data is exhausted,
    // with *endOfData set) or -1 on a read error.
    virtual int read(unsigned char* buffer, int maxBytes, bool* endOfData) = 0;

    virtual void attach() {}
    // Called by the decoder when it fails and stops using the stream.
    virtual void detach() {}
};

class FileByteStream : public ByteStream {
public:
    FileByteStream() = default;
    ~FileByteStream() override;
    FileByteStream(const FileByteStream&) = delete;
    FileByteStream& operator=(const FileByteStream&) = delete;

    // Closes any file held before and opens path for binary reading; false when it cannot.
    bool open(const char* path);
    void close();

    int read(unsigned char* buffer, int maxBytes, bool* endOfData) override;

    std::FILE* file = nullptr;
    bool atEnd = false;     // a read came back short without an error
    bool failed = false;    // the file reported a read error
};

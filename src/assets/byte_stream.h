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

    // Bytes not yet read, or -1 when the stream cannot tell.
    virtual long long bytesLeft() const { return -1; }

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
    // From the file's size, for a regular file.
    long long bytesLeft() const override;

    std::FILE* file = nullptr;
    long long size = -1;    // -1 when the file has no size (a pipe)
    long long consumed = 0;
    bool atEnd = false;     // a read came back short without an error
    bool failed = false;    // the file reported a read error
};

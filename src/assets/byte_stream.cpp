/*
 * Reads a file front to back through stdio and keeps count of what was consumed. Opening measures
 * the length by seeking to the end and back. Reading remembers the end of the data or an error
 * until the next open, and the bytes left are the length minus the count.
 */
#include "assets/byte_stream.h"

#include "platform/system/input_file.h"

FileByteStream::~FileByteStream() {
    close();
}

bool FileByteStream::open(const char* path) {
    close();
    atEnd = false;
    failed = false;
    size = -1;
    consumed = 0;
    file = os::openInputFile(path);
    if (file == nullptr)
        return false;
    // A pipe cannot seek: size stays -1, yet reading still works.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        size = std::ftell(file);
        if (std::fseek(file, 0, SEEK_SET) != 0)
            failed = true;
    }
    return true;
}

void FileByteStream::close() {
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
}

int FileByteStream::read(unsigned char* buffer, int maxBytes, bool* endOfData) {
    if (!file)
        return -1;
    if (atEnd) {
        *endOfData = true;
        return 0;
    }
    if (failed)
        return -1;
    if (maxBytes <= 0)
        return 0;
    const size_t count = std::fread(buffer, 1, static_cast<size_t>(maxBytes), file);
    consumed += static_cast<long long>(count);
    if (count == static_cast<size_t>(maxBytes))
        return maxBytes;
    if (std::ferror(file)) {
        failed = true;
        return -1;
    }
    atEnd = true;
    *endOfData = true;
    return static_cast<int>(count);
}

long long FileByteStream::bytesLeft() const {
    if (!file || size < 0)
        return -1;
    // Never negative, even when the file grew after its size was taken.
    return size > consumed ? size - consumed : 0;
}

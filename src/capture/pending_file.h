#pragma once
// Output files that are whole or absent. A file is written under a temporary name in its own
// folder, created anew (never through a file or link already there), and renamed into place
// only once it is complete, so that no file under a requested name is ever partial and an
// older file of that name is replaced only by a finished new one.

#include <cstdio>
#include <string>

class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // Discards the temporary file unless it was committed.
    ~PendingFile();

    // Creates the temporary file beside path, open for writing. False with the reason.
    bool create(const std::string& path, std::string& error);
    std::FILE* stream() const { return stream_; }
    // Closes the stream, for a file another program is to write. False when the bytes
    // written so far did not all reach the file.
    bool closeStream(std::string& error);
    // Closes the stream and renames the file into place. False, with the file's name and the
    // system's reason, when it could not be completed; the temporary file is then gone.
    bool commit(std::string& error);
    // Removes the temporary file.
    void discard();

    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporaryPath_; }

private:
    std::string path_;
    std::string temporaryPath_;
    std::FILE* stream_ = nullptr;
};

// A temporary name in the folder of path: hidden, unlike any frame name, and never longer than
// the folder can hold when path's own name fits.
std::string temporaryNameFor(const std::string& path, unsigned long long number);

// For a run that ends before its outputs are complete: removes the temporary file of every
// pending file not yet committed or discarded. Safe from an exit handler.
void discardPendingFiles();

// "path: reason" for the last failed system call.
std::string systemFailure(const std::string& path);

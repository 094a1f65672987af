#include "capture/pending_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Leaves room in a 255-byte name for the dot, the number and the suffix.
constexpr size_t keptNameLength = 200;
constexpr int creationAttempts = 64;

// Also guards the generator in nextNumber. It is not recursive, so code holding it must not call
// forget or nextNumber: create draws its number before locking and inserts into the set directly.
std::mutex registryMutex;

// The temporary files not yet committed or discarded, for discardPendingFiles.
std::set<std::string>& pendingPaths() {
    static std::set<std::string>* const paths = new std::set<std::string>();   // outlives every exit handler
    return *paths;
}

unsigned long long nextNumber() {
    static std::mt19937_64 generator{std::random_device{}()};
    const std::lock_guard<std::mutex> lock(registryMutex);
    return generator();
}

// Renaming over a device, a pipe or a folder would replace it with our file: only regular
// files (or links, which a rename replaces, not their targets) may be written over.
bool replaceable(const std::string& path, std::string& error) {
    std::error_code ignored;
    const fs::file_type type = fs::symlink_status(path, ignored).type();
    if (type == fs::file_type::not_found || type == fs::file_type::regular || type == fs::file_type::symlink) return true;
    error = path + ": not a regular file";
    return false;
}

void forget(const std::string& temporary) {
    const std::lock_guard<std::mutex> lock(registryMutex);
    pendingPaths().erase(temporary);
}

}  // namespace

std::string systemFailure(const std::string& path) { return path + ": " + std::strerror(errno); }

std::string temporaryNameFor(const std::string& path, unsigned long long number) {
    const fs::path target(path);
    std::string name = target.filename().string();
    if (name.size() > keptNameLength) name.resize(keptNameLength);
    char suffix[32];
    // Only the low 32 bits are used, which keeps the suffix at 13 characters: "out/a.png" with
    // number 0x1234 gives "out/.a.png.00001234.tmp".
    std::snprintf(suffix, sizeof suffix, ".%08llx.tmp", number & 0xffffffffULL);
    return (target.parent_path() / ("." + name + suffix)).string();
}

PendingFile::~PendingFile() { discard(); }

bool PendingFile::create(const std::string& path, std::string& error) {
    discard();
    path_ = path;
    if (!replaceable(path, error)) return false;
    for (int attempt = 0; attempt < creationAttempts; ++attempt) {
        std::string temporary = temporaryNameFor(path, nextNumber());
        {
            const std::lock_guard<std::mutex> lock(registryMutex);
            // "x": created anew or not at all, so nothing planted under the name is followed.
            stream_ = std::fopen(temporary.c_str(), "wbx");
            if (stream_ != nullptr) {
                try {
                    pendingPaths().insert(temporary);
                } catch (...) {
                    // No memory to keep the name: the file goes before the failure goes on.
                    std::fclose(stream_);
                    stream_ = nullptr;
                    std::remove(temporary.c_str());
                    throw;
                }
                temporaryPath_ = std::move(temporary);
                return true;
            }
        }
        if (errno != EEXIST) {
            error = "cannot create a file in the folder of " + systemFailure(path);
            return false;
        }
    }
    error = "cannot create a file in the folder of " + path + ": every temporary name is taken";
    return false;
}

bool PendingFile::closeStream(std::string& error) {
    if (stream_ == nullptr) return true;
    const bool flushed = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    // Saved because fclose may overwrite errno. The stream is closed even after a failed flush.
    const int flushError = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (flushed && closed) return true;
    if (!flushed) errno = flushError;
    error = systemFailure(path_);
    return false;
}

bool PendingFile::commit(std::string& error) {
    if (temporaryPath_.empty()) {
        error = path_ + ": nothing to write";
        return false;
    }
    // The target is checked again because it may have changed since create.
    if (!closeStream(error) || !replaceable(path_, error)) {
        discard();
        return false;
    }
    std::error_code renamed;
    fs::rename(temporaryPath_, path_, renamed);
    if (renamed) {
        error = path_ + ": " + renamed.message();
        discard();
        return false;
    }
    forget(temporaryPath_);
    // An empty temporary path marks the object as finished, so the destructor's discard leaves the
    // committed file alone.
    temporaryPath_.clear();
    return true;
}

void PendingFile::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (temporaryPath_.empty()) return;
    std::remove(temporaryPath_.c_str());
    forget(temporaryPath_);
    temporaryPath_.clear();
}

void discardPendingFiles() {
    const std::lock_guard<std::mutex> lock(registryMutex);
    // The objects keep their paths; a later discard of theirs finds no file and no entry, which
    // does no harm.
    for (const std::string& temporary : pendingPaths()) std::remove(temporary.c_str());
    pendingPaths().clear();
}

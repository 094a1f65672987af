/*
 * Opens the descriptor first and checks that same descriptor with fstat, so the file examined is
 * the file handed out; only then is it wrapped as a FILE.
 */
#include "platform/system/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace os {

std::FILE* openInputFile(const char* path, std::string* problem) {
    const auto refuse = [problem](const char* reason) -> std::FILE* {
        if (problem != nullptr) *problem = reason;
        return nullptr;
    };
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        return refuse(folder ? "it is a folder" : "not a regular file");
    }
    // The flag served only the open; reads through the FILE block as usual from here.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* const file = fdopen(fd, "rb");
    if (file == nullptr) {
        // Saved first, because close can change errno.
        const int error = errno;
        ::close(fd);
        return refuse(std::strerror(error));
    }
    return file;
}

}  // namespace os

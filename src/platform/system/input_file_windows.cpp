/*
 * Checks by name what the path leads to, then opens it as a binary stream; folders and other
 * non-regular files are refused before the open is tried.
 */
#include "platform/system/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace os {

std::FILE* openInputFile(const char* path, std::string* problem) {
    const auto refuse = [problem](const char* reason) -> std::FILE* {
        if (problem != nullptr) *problem = reason;
        return nullptr;
    };
    struct _stat64 info;
    // A missing file is already reported here.
    if (_stat64(path, &info) != 0) return refuse(std::strerror(errno));
    if ((info.st_mode & _S_IFMT) == _S_IFDIR) return refuse("it is a folder");
    if ((info.st_mode & _S_IFMT) != _S_IFREG) return refuse("not a regular file");
    std::FILE* const file = std::fopen(path, "rb");
    if (file == nullptr) return refuse(std::strerror(errno));
    return file;
}

}  // namespace os

#pragma once
// Opening a file the show reads (a texture, a mesh, a shader, the music). A name that is not
// a regular file (a FIFO, a device, a folder) is refused at once instead of blocking the
// start-up on an open or a read that never ends. input_file_posix.cpp and
// input_file_windows.cpp are the two forms.

#include <cstdio>
#include <string>

namespace os {

// The file open for binary reading, or null with the reason in problem when one is given.
std::FILE* openInputFile(const char* path, std::string* problem = nullptr);

}  // namespace os

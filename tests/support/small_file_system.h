#pragma once
// A file system of its own, `size` big ("2m"), for runs that must meet a full disk; mounted
// only when this process may mount one (tests skip otherwise), unmounted when it goes.

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace testsupport {

struct SmallFileSystem {
    std::filesystem::path folder;
    bool mounted = false;
    SmallFileSystem(const std::filesystem::path& at, const char* size) : folder(at) {
        std::filesystem::create_directories(folder);
        mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted) umount2(folder.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
};

}  // namespace testsupport

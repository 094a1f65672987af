// Captured frames as PNG: the pixels read back by libpng as written, rows top first, and a
// failure that says why instead of pretending to have written.

#include <gtest/gtest.h>
#include <png.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/png_file.h"
#include "support/scratch_folder.h"

namespace {

std::vector<unsigned char> readRgb(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    width = int(image.width);
    height = int(image.height);
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

TEST(PngFile, RoundTripsAnUnevenImage) {
    const int width = 7, height = 3;   // odd row length: no padding may creep in
    std::vector<unsigned char> rgb(width * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 37 + 11);
    const std::string path = testsupport::scratchPath("uneven.png").string();
    std::string error;
    ASSERT_TRUE(writePngFile(path, width, height, rgb.data(), error)) << error;
    int readWidth = 0, readHeight = 0;
    EXPECT_EQ(readRgb(path, readWidth, readHeight), rgb);
    EXPECT_EQ(readWidth, width);
    EXPECT_EQ(readHeight, height);
    std::filesystem::remove(path);
}

// Every failure names the file and the system's reason, and leaves nothing under the name,
// nor any temporary file beside it.
TEST(PngFile, AFailedWriteSaysWhyAndLeavesNothing) {
    const std::filesystem::path folder = testsupport::scratchPath("failures");
    std::filesystem::create_directories(folder);
    const std::string fifo = (folder / "pipe.png").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<unsigned char> big(256 * 256 * 3);   // noise: it does not compress below the limit
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>((i * 2654435761u) >> 24);
    const std::string limited = (folder / "limited.png").string();

    struct Case {
        const char* name;
        std::string path;
        const char* reason;
        long long sizeLimit;   // RLIMIT_FSIZE while writing, or 0 for none
    };
    const Case cases[] = {
        {"no such folder", "/nonexistent-folder/frame.png", "No such file or directory", 0},
        {"not a regular file", fifo, "not a regular file", 0},
        {"the file-size limit", limited, "File too large", 4096},
    };
    for (const Case& c : cases) {
        rlimit original{};
        getrlimit(RLIMIT_FSIZE, &original);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        if (c.sizeLimit > 0) {
            rlimit limit = original;
            limit.rlim_cur = rlim_t(c.sizeLimit);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::string error;
        const bool written = writePngFile(c.path, 256, 256, big.data(), error);
        setrlimit(RLIMIT_FSIZE, &original);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(written) << c.name;
        EXPECT_NE(error.find(c.path), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"pipe.png"});
    std::filesystem::remove_all(folder);
}

// An older file is replaced only by a complete new one.
TEST(PngFile, ReplacesAnOlderFileWhole) {
    const std::string path = testsupport::scratchPath("older.png").string();
    { std::ofstream(path) << "older"; }
    const unsigned char pixel[3] = {1, 2, 3};
    std::string error;
    ASSERT_TRUE(writePngFile(path, 1, 1, pixel, error)) << error;
    int width = 0, height = 0;
    EXPECT_EQ(readRgb(path, width, height), std::vector<unsigned char>(pixel, pixel + 3));
    std::filesystem::remove(path);
}

}  // namespace

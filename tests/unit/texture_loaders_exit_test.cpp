// Files the texture loaders cannot use end the process with status 0, each run as a real
// child process; loadTexture first shows its message with the path.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assets/texture_loaders.h"
#include "platform/display/message_box.h"
#include "runtime/render_context.h"
#include "support/jpeg_files.h"

using namespace jpegtest;

namespace {

class LoaderFailures : public testing::Test {
protected:
    // Named after the test, so the re-run child of a death test finds the same files.
    std::filesystem::path directory =
        std::filesystem::temp_directory_path() /
        (std::string("zenthar_loader_exit_") + testing::UnitTest::GetInstance()->current_test_info()->name());

    void SetUp() override {
        // This style runs the test binary again for each death check. The child repeats SetUp and
        // the file writes up to its own EXPECT_EXIT and exits there without reaching TearDown, so
        // the directory is still there for the parent.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        display::setDialogPolicy(display::DialogPolicy::yes);     // never wait on a dialog
        // Succeeds when the directory already exists, as it does in the child.
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string path(const std::string& name) const { return (directory / name).string(); }
};

TEST_F(LoaderFailures, MissingFileShowsJpgWithItsPath) {
    const std::string missing = path("missing.jpg");
    // The last argument is a regular expression searched for in the child's stderr, so the dots of
    // the path match any character.
    EXPECT_EXIT(loadTexture(renderContext(), missing.c_str(), 86200), testing::ExitedWithCode(0),
                "Jpg: " + missing);
}

TEST_F(LoaderFailures, UndecodableFileShowsJpgBang) {
    const std::string junk = path("junk.jpg");
    // 700 equal bytes contain no JPEG marker, so the file opens but cannot be decoded.
    writeFile(junk, std::vector<uint8_t>(700, 0x41));
    EXPECT_EXIT(loadTexture(renderContext(), junk.c_str(), 86200), testing::ExitedWithCode(0),
                "Jpg !: " + junk);
}

TEST_F(LoaderFailures, GreyscaleFilesAreRefusedByEveryLoader) {
    const std::string grey = path("grey.jpg");
    writeFile(grey, encode(photoLike(16, 16, 1)));
    EXPECT_EXIT(loadTexture(renderContext(), grey.c_str(), 86200), testing::ExitedWithCode(0),
                "only colour JPEG files");
    // A second child is needed, because the first ended inside loadTexture.
    EXPECT_EXIT(loadNormalMap(renderContext(), grey.c_str(), 86200), testing::ExitedWithCode(0),
                "only colour JPEG files");
}

TEST_F(LoaderFailures, DamagedImageDataStopsTheLoad) {
    std::vector<uint8_t> file = encode(photoLike(48, 48, 3), {2, 2, 85, false, false, 1});
    // In JPEG image data a literal 0xFF is followed by a zero byte, so FF D0 is the first restart
    // marker. Only that one is changed, to the marker numbered 5, and the headers stay valid. If
    // none were found, the file would load and the check would fail.
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xD0) {
            file[i + 1] = 0xD5;     // restart marker out of sequence
            break;
        }
    const std::string damaged = path("damaged.jpg");
    writeFile(damaged, file);
    EXPECT_EXIT(loadTexture(renderContext(), damaged.c_str(), 86200), testing::ExitedWithCode(0),
                "Jpg !: " + damaged);
}

TEST_F(LoaderFailures, AlphaImageOfAnotherSizeIsRefused) {
    const std::string colour = path("colour.jpg"), alpha = path("alpha.jpg");
    writeFile(colour, encode(photoLike(32, 32)));
    // The widths agree and only the heights differ, so comparing widths alone would miss it.
    writeFile(alpha, encode(photoLike(32, 16)));
    EXPECT_EXIT(loadTextureWithAlpha(renderContext(), colour.c_str(), alpha.c_str(), 86200),
                testing::ExitedWithCode(0), "differs in size");
    // none.jpg is never written, while the colour file is valid, so the message must be about the
    // alpha file.
    EXPECT_EXIT(loadTextureWithAlpha(renderContext(), colour.c_str(), path("none.jpg").c_str(), 86200),
                testing::ExitedWithCode(0), "cannot be opened");
}

}  // namespace

// Files the texture loaders cannot use: each loader refuses them with a reason and returns
// false, so that the start-up can end the show; loadTexture first shows its message with the
// path.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/display/message_box.h"
#include "support/jpeg_files.h"
#include "support/scratch_folder.h"
#include "toolkit/render_context.h"
#include "toolkit/texture_loaders.h"
#include "support/shared_render_context.h"

using namespace jpegtest;

namespace {

// Each test writes small files into a scratch folder, runs one or more loaders on them and passes
// the call as a lambda to expectRefusal, which checks the false result and the words printed to
// stderr. The folder is created before a test and deleted after it, so a file name that the test
// never writes stands for a missing file.
class LoaderFailures : public testing::Test {
protected:
    std::filesystem::path directory =
        testsupport::scratchPath("loader_failure");

    void SetUp() override {
        display::setDialogPolicy(display::DialogPolicy::yes);     // never wait on a dialog
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string path(const std::string& name) const { return (directory / name).string(); }

    // The loader's result must be a refusal, and stderr must say `reason`.
    static void expectRefusal(const std::function<bool()>& load, const std::string& reason) {
        // The capture has to start before the loader runs and be read straight after it, so that
        // the text holds only what this one call printed.
        testing::internal::CaptureStderr();
        const bool loaded = load();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(loaded) << reason;
        // A substring is enough: the loader may print more around the reason.
        EXPECT_NE(said.find(reason), std::string::npos) << "said: " << said;
    }
};

TEST_F(LoaderFailures, MissingAndUndecodableFilesShowTheirMessageWithThePath) {
    const std::string missing = path("missing.jpg");
    const std::string junk = path("junk.jpg");
    // 700 bytes of 0x41 lack the FF D8 that starts a JPEG file, so the file opens but cannot be
    // decoded.
    writeFile(junk, std::vector<uint8_t>(700, 0x41));
    expectRefusal([&] { return loadTexture(renderContext(), missing.c_str(), 86200); }, "Jpg: " + missing);
    expectRefusal([&] { return loadTexture(renderContext(), junk.c_str(), 86200); }, "Jpg !: " + junk);
}

TEST_F(LoaderFailures, GreyscaleFilesAreRefusedByEveryLoader) {
    const std::string grey = path("grey.jpg");
    writeFile(grey, encode(photoLike(16, 16, 1)));
    expectRefusal([&] { return loadTexture(renderContext(), grey.c_str(), 86200); }, "only colour JPEG files");
    expectRefusal([&] { return loadNormalMap(renderContext(), grey.c_str(), 86200); }, "only colour JPEG files");
}

TEST_F(LoaderFailures, DamagedImageDataStopsTheLoad) {
    std::vector<uint8_t> file = encode(photoLike(48, 48, 3), {2, 2, 85, false, false, 1});
    // Finds the first restart marker, FF D0. Restart markers count D0 to D7 in turn, so D5 in
    // first place breaks the order while the file keeps its length. Stopping at i + 1 keeps the
    // two-byte look inside the file.
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xD0) {
            file[i + 1] = 0xD5;     // restart marker out of sequence
            break;
        }
    const std::string damaged = path("damaged.jpg");
    writeFile(damaged, file);
    expectRefusal([&] { return loadTexture(renderContext(), damaged.c_str(), 86200); }, "Jpg !: " + damaged);
}

TEST_F(LoaderFailures, AlphaImageOfAnotherSizeOrMissingIsRefused) {
    const std::string colour = path("colour.jpg"), alpha = path("alpha.jpg"), none = path("none.jpg");
    // Both pictures are 32 wide and only the heights differ, 32 against 16, so a check of the
    // width alone would miss it.
    writeFile(colour, encode(photoLike(32, 32)));
    writeFile(alpha, encode(photoLike(32, 16)));
    expectRefusal([&] { return loadTextureWithAlpha(renderContext(), colour.c_str(), alpha.c_str(), 86200); },
                  "differs in size");
    // The colour file is the same one as above, and none.jpg is never written, so the reason must
    // come from the alpha file.
    expectRefusal([&] { return loadTextureWithAlpha(renderContext(), colour.c_str(), none.c_str(), 86200); },
                  "cannot be opened");
}

}  // namespace

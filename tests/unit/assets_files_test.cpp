// The build writes every file the show loads beside the executable, and writes the same
// bytes every time.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

const fs::path buildDir = ZENTHAR_BUILD_DIR;
const fs::path sourceDir = ZENTHAR_SOURCE_DIR;

// What the show's set-up, start-up and music service open.
const char* const showFiles[] = {
    "textures/blob41b.jpg",  "textures/gradient13a.jpg", "textures/letters.jpg",  "textures/face.jpg",
    "textures/face2.jpg",    "textures/g6.jpg",          "textures/twirl.jpg",    "textures/envmap5aae.jpg",
    "textures/round1.jpg",   "textures/image1.jpg",      "textures/image6.jpg",   "textures/navis.jpg",
    "textures/amusic.jpg",   "textures/amv.jpg",         "textures/superfilm3.jpg",
    "meshes/sphere5.3ds",    "meshes/twirly.3ds",        "meshes/smallstar.3ds",
    "music/Marrowlight.ogg",
};

// Binary mode keeps the bytes exact; a file that cannot be opened reads as an empty string.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every asset path written as a string literal anywhere in the show's sources, with doubled
// slashes folded ("music//x.ogg" names music/x.ogg).
std::set<std::string> assetPathsInSources() {
    std::set<std::string> found;
    // Both quotes must be there, so only a complete literal counts: "textures/face.jpg" matches, a
    // path joined from pieces or with a further subfolder does not. Group 1 is the path without
    // its quotes.
    const std::regex literal(R"re("((textures|meshes|music)/+[A-Za-z0-9_]+\.(jpg|JPG|3ds|ogg))")re");
    for (const auto& entry : fs::recursive_directory_iterator(sourceDir / "src")) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        // Kept in a named variable because the regex iterators point into it while the loop runs.
        const std::string text = readAll(entry.path());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it)
            found.insert(std::regex_replace((*it)[1].str(), std::regex("/+"), "/"));
    }
    return found;
}

}  // namespace

TEST(AssetFiles, EveryFileTheShowOpensExistsAndIsNotEmpty) {
    for (const char* name : showFiles) {
        SCOPED_TRACE(name);
        // Stops the test at a missing file, since file_size would throw on it.
        ASSERT_TRUE(fs::is_regular_file(buildDir / name));
        EXPECT_GT(fs::file_size(buildDir / name), 1000u);
    }
}

TEST(AssetFiles, EveryAssetNamedInTheShowSourcesExists) {
    const std::set<std::string> named = assetPathsInSources();
    // An empty set would let the loop below pass without checking anything.
    EXPECT_FALSE(named.empty()) << "the show's sources should name their assets";
    for (const std::string& name : named) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(buildDir / name));
    }
}

// Runs the three generators again into a scratch folder and compares each file they write with its
// namesake in the build folder.
TEST(AssetFiles, RegeneratingGivesIdenticalBytes) {
    const fs::path tools = buildDir / "tools" / "assetgen";
    const fs::path scratch = testsupport::scratchPath("assets");
    // Leftovers of an earlier run would otherwise be compared and counted as fresh output.
    fs::remove_all(scratch);
    // The commands go through a shell, so quotes keep a path with spaces in one piece.
    auto quoted = [](const fs::path& p) { return "'" + p.string() + "'"; };
    const std::string textures = quoted(tools / "zenthar-assetgen-textures") + " " + quoted(scratch / "textures");
    const std::string meshes = quoted(tools / "zenthar-assetgen-meshes") + " " + quoted(scratch / "meshes");
    const std::string music = quoted(tools / "zenthar-assetgen-music") + " " + quoted(scratch / "music" / "Marrowlight.ogg");
    ASSERT_EQ(std::system(textures.c_str()), 0);
    ASSERT_EQ(std::system(meshes.c_str()), 0);
    ASSERT_EQ(std::system((music + " 2>/dev/null").c_str()), 0);
    int compared = 0;
    for (const char* folder : {"textures", "meshes", "music"})
        for (const auto& entry : fs::directory_iterator(scratch / folder)) {
            const fs::path built = buildDir / folder / entry.path().filename();
            SCOPED_TRACE(built.string());
            ASSERT_TRUE(fs::is_regular_file(built));
            // Compared inside EXPECT_TRUE so that a mismatch does not print both files' binary
            // contents.
            EXPECT_TRUE(readAll(entry.path()) == readAll(built));
            ++compared;
        }
    // The loop follows what the generators wrote, so a file they left out would go unnoticed
    // there; the count must reach the 19 names in showFiles.
    EXPECT_GE(compared, int(std::size(showFiles)));
    fs::remove_all(scratch);
}

TEST(AssetFiles, TheMusicGeneratorWritesABareFileNameIntoTheCurrentFolder) {
    const fs::path generator = buildDir / "tools" / "assetgen" / "zenthar-assetgen-music";
    // The process id keeps test programs running at the same time out of each other's folder.
    const fs::path scratch = fs::temp_directory_path() / ("zenthar-music-here-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    // The cd happens in the shell that std::system starts, so this process keeps its own working
    // folder; && skips the generator if the cd fails.
    const std::string command = "cd '" + scratch.string() + "' && '" + generator.string() + "' track.ogg 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(fs::is_regular_file(scratch / "track.ogg"));
    // A missing file counts as 0 bytes instead of making file_size throw, so the test fails
    // normally and still reaches the clean-up below.
    EXPECT_GT(fs::exists(scratch / "track.ogg") ? fs::file_size(scratch / "track.ogg") : 0, 100000u);
    fs::remove_all(scratch);
}

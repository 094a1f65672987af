// FileByteStream's read rules on real files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "assets/byte_stream.h"
#include "support/scratch_folder.h"

namespace {

// Checks how a byte stream reports counts, the end and errors, using files of known size. Each
// test works in its own scratch directory, named after the running test, created before the body
// and removed with its contents afterwards. The tests read through an 8-byte buffer and check the
// returned count apart from the end flag.
class FileByteStreamTest : public testing::Test {
protected:
    std::filesystem::path directory =
        testsupport::scratchPath(testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(directory); }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // The temporary stream closes at the end of its statement, so the bytes are on file before the
    // path is returned.
    std::string fileOf(size_t bytes) {
        const std::string path = (directory / ("f" + std::to_string(bytes))).string();
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path;
    }
};

TEST_F(FileByteStreamTest, FullReadsThenAShortOneThenTheEnd) {
    FileByteStream stream;
    ASSERT_TRUE(stream.open(fileOf(10).c_str()));
    unsigned char buffer[8];
    bool end = false;
    EXPECT_EQ(stream.read(buffer, 8, &end), 8);
    EXPECT_FALSE(end);
    // 10 - 8 leaves 2 bytes: the short read itself reports the end, without a further empty read.
    EXPECT_EQ(stream.read(buffer, 8, &end), 2);
    EXPECT_TRUE(end);
    EXPECT_TRUE(stream.atEnd);
    // Cleared so that the next check shows this read setting the flag again, not a leftover value.
    end = false;
    EXPECT_EQ(stream.read(buffer, 8, &end), 0);
    EXPECT_TRUE(end);

    // Opening again starts afresh.
    ASSERT_TRUE(stream.open(fileOf(3).c_str()));
    EXPECT_FALSE(stream.atEnd);
    end = false;
    EXPECT_EQ(stream.read(buffer, 8, &end), 3);
    EXPECT_TRUE(end);
}

TEST_F(FileByteStreamTest, NoFileAndReadErrorsGiveMinusOne) {
    FileByteStream stream;
    unsigned char buffer[8];
    bool end = false;
    EXPECT_EQ(stream.read(buffer, 8, &end), -1);
    EXPECT_FALSE(stream.open((directory / "absent").string().c_str()));
    EXPECT_EQ(stream.read(buffer, 8, &end), -1);

    // A folder or a FIFO is no file to read: refused at once, without waiting for a writer.
    const std::filesystem::path fifo = directory / "fifo";
    // A blocking open of a FIFO for reading waits for a writer, and none comes here, so the test
    // would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::filesystem::path& path : {directory, fifo}) {
        EXPECT_FALSE(stream.open(path.string().c_str())) << path;
        EXPECT_EQ(stream.read(buffer, 8, &end), -1);
        // Still false after four failed reads: an error is not reported as the end.
        EXPECT_FALSE(end);
    }
}

}  // namespace

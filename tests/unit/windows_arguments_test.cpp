// The command line a Windows program is started with must split back into the same arguments
// under the C runtime's rules: paths with spaces, quotes and trailing backslashes included.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/windows_arguments.h"

namespace {

struct QuotingCase {
    std::vector<std::string> arguments;
    std::string commandLine;
};

TEST(WindowsArguments, QuotesWhatTheRuntimeWouldSplit) {
    const QuotingCase cases[] = {
        {{"ffmpeg.exe", "-i", "pipe:0"}, "ffmpeg.exe -i pipe:0"},
        {{"C:\\Program Files\\ffmpeg.exe", "-y"}, "\"C:\\Program Files\\ffmpeg.exe\" -y"},
        {{"a", ""}, "a \"\""},
        {{"a", "say \"hi\""}, "a \"say \\\"hi\\\"\""},
        // Backslashes stay single unless a quote follows them.
        {{"a", "C:\\my dir\\"}, "a \"C:\\my dir\\\\\""},
        {{"a", "C:\\dir\\file.mp4"}, "a C:\\dir\\file.mp4"},
        {{"a", "x\\\"y"}, "a \"x\\\\\\\"y\""},
        {{"a", "tab\there"}, "a \"tab\there\""},
    };
    for (const QuotingCase& c : cases) {
        EXPECT_EQ(os::windowsCommandLine(c.arguments), c.commandLine) << c.commandLine;
    }
}

}  // namespace

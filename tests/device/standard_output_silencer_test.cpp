/*
 * Checks that StandardOutputSilencer and withStandardOutputSilenced hide what is written to
 * standard output while they live, and nothing else. CapturedStandardOutput points descriptor 1 at
 * a temporary file so each test can read back what reached it. writeBoth writes each text twice,
 * once through the stdio buffer and once straight to the descriptor, so both paths are covered.
 */
#include "core/device/standard_output_silencer.h"

#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace quillomar {
namespace {

// Points descriptor 1 at a file for the length of a test, and reads back what reached it.
class CapturedStandardOutput {
public:
    // Flushing first sends text already buffered to the old target rather than into the file. The
    // saved duplicate is what restore puts back.
    CapturedStandardOutput() : file_(folder_ / "stdout") {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int descriptor = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(descriptor, STDOUT_FILENO);
        ::close(descriptor);
    }
    ~CapturedStandardOutput() { restore(); }

    // Setting saved_ to -1 makes a second call, such as the one from the destructor, skip the
    // switch back. It still rereads the file each time. The flush before switching lands buffered
    // stdio text in the file.
    std::string restore() {
        if (saved_ >= 0) {
            std::fflush(stdout);
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
        std::ifstream in(file_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    // folder_ is declared before file_, so it is built first; file_'s initializer reads it.
    TemporaryFolder folder_;
    std::filesystem::path file_;
    int saved_ = -1;
};

// When unsilenced, each text appears twice in a row, once from each path.
void writeBoth(const char* text) {
    std::printf("%s", text);
    std::fflush(stdout);
    [[maybe_unused]] auto written = ::write(STDOUT_FILENO, text, std::strlen(text));
}

// "before|" was still buffered when the silencer started, so it must be flushed out before it
// redirects. "buffered inside|" must be discarded rather than leak out after it ends.
TEST(StandardOutputSilencer, DiscardsWhatIsWrittenWhileItLivesAndNothingElse) {
    CapturedStandardOutput captured;
    std::printf("before|"); // still buffered when the silencer starts
    {
        const StandardOutputSilencer silenced;
        writeBoth("hidden|");
        std::printf("buffered inside|");
    }
    writeBoth("after|");
    EXPECT_EQ(captured.restore(), "before|after|after|");
}

// The callable's value comes back and its exception propagates, and output is restored either way,
// so only the "shown|" pair reaches the file.
TEST(StandardOutputSilencer, ReturnsTheResultAndRestoresWhenTheCallThrows) {
    CapturedStandardOutput captured;
    EXPECT_EQ(withStandardOutputSilenced([] {
                  writeBoth("hidden|");
                  return 5;
              }),
              5);
    EXPECT_THROW(withStandardOutputSilenced([]() -> int {
                     writeBoth("hidden|");
                     throw std::runtime_error("failed");
                 }),
                 std::runtime_error);
    writeBoth("shown|");
    EXPECT_EQ(captured.restore(), "shown|shown|");
}

// The expected text shows that no "x" from the overlapping silencers on four threads leaks
// through, and that output is restored after the last one ends.
TEST(StandardOutputSilencer, OverlappingSilencersOnSeveralThreadsAlwaysRestore) {
    CapturedStandardOutput captured;
    {
        const StandardOutputSilencer outer;
        const StandardOutputSilencer nested;
        writeBoth("hidden|");
    }
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                const StandardOutputSilencer silenced;
                [[maybe_unused]] auto written = ::write(STDOUT_FILENO, "x", 1);
            }
        });
    // Clearing the vector joins every jthread before the final write.
    threads.clear();
    writeBoth("shown|");
    EXPECT_EQ(captured.restore(), "shown|shown|");
}

// F_GETFD fails on a closed descriptor, so this checks that the silencer opened nothing onto
// descriptor 1. clearerr drops the stdio error left by writing to a closed descriptor.
TEST(StandardOutputSilencer, LeavesAClosedStandardOutputClosed) {
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::close(STDOUT_FILENO);
    {
        const StandardOutputSilencer silenced;
        writeBoth("nowhere|");
    }
    const bool stillClosed = ::fcntl(STDOUT_FILENO, F_GETFD) < 0;
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::clearerr(stdout);
    EXPECT_TRUE(stillClosed);
}

} // namespace
} // namespace quillomar

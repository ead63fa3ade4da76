// A sentence keeps its wording and values apart, and words itself in English for what() and the
// log: counts pick "(s)", values go in once, in their places, escaped where they come from outside.

#include "core/media/sentence.h"
#include "platform/file_system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quillomar {
namespace {

TEST(Sentence, WritesItsValuesIntoItsWordingInEnglish) {
    struct Case {
        Sentence sentence;
        std::string english;
    };
    const std::vector<Case> cases{
        {Sentence("%1 arrived with %2 bytes but the phone reported %3.",
                  {Sentence::text("IMG_1.jpg"), Sentence::figure(1024), Sentence::figure(2048)}),
         "IMG_1.jpg arrived with 1024 bytes but the phone reported 2048."},
        // The translation may put the values in another order; English puts each where it stands.
        {Sentence("%2 before %1.", {Sentence::text("one"), Sentence::text("two")}), "two before one."},
        // A value is written in once: a name holding a placeholder stays as it is.
        {Sentence("%1 and %2.", {Sentence::text("a %2 b"), Sentence::text("c")}), "a %2 b and c."},
        // Control characters of a name are escaped, as everywhere a name is shown.
        {Sentence("%1 is gone.", {Sentence::text("evil\nname")}), "evil\\nname is gone."},
        {Sentence("%1 left.", {Sentence::bytes(4'800'000'000)}), "4.8 GB left."},
        {Sentence("Could not read x: %1.", {Sentence::systemError(ENOSPC)}), "Could not read x: No space left on device."},
        {Sentence("%1 The crossing stopped.", {Sentence::nested(Sentence("The log is full."))}),
         "The log is full. The crossing stopped."},
        // A count picks the singular only at exactly 1.
        {Sentence::counted("Stopped after %n file(s) in a row failed.", 1), "Stopped after 1 file in a row failed."},
        {Sentence::counted("Stopped after %n file(s) in a row failed.", 0), "Stopped after 0 files in a row failed."},
        {Sentence::counted("%1: %n file(s) are left (s).", 3, {Sentence::text("Card")}), "Card: 3 files are left s."},
        {Sentence::verbatim("A library's own words, as they came\n"), "A library's own words, as they came\\n"},
        {Sentence(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.sentence.english(), c.english) << c.sentence.wording();
}

TEST(Sentence, EqualityFollowsWordingCountAndValues) {
    const Sentence a("%1 is gone.", {Sentence::text("a.jpg")});
    EXPECT_EQ(a, Sentence("%1 is gone.", {Sentence::text("a.jpg")}));
    EXPECT_NE(a, Sentence("%1 is gone.", {Sentence::text("b.jpg")}));
    EXPECT_NE(a, Sentence("%1 is here.", {Sentence::text("a.jpg")}));
    EXPECT_NE(a, Sentence::verbatim("a.jpg is gone."));
    EXPECT_EQ(Sentence::counted("%n file(s)", 2), Sentence::counted("%n file(s)", 2));
    EXPECT_NE(Sentence::counted("%n file(s)", 2), Sentence::counted("%n file(s)", 3));
    EXPECT_EQ(Sentence("%1", {Sentence::nested(a)}), Sentence("%1", {Sentence::nested(a)}));
    EXPECT_EQ(std::hash<Sentence>{}(a), std::hash<Sentence>{}(Sentence("%1 is gone.", {Sentence::text("a.jpg")})));
    EXPECT_TRUE(a == "a.jpg is gone.");
}

TEST(SentenceOf, KeepsOurErrorsSentenceAndWordsTheOthers) {
    const SentenceError ours(Sentence("%1 cannot delete files.", {Sentence::text("Phone")}));
    EXPECT_STREQ(ours.what(), "Phone cannot delete files.");
    EXPECT_EQ(sentenceOf(ours), ours.sentence());
    EXPECT_EQ(sentenceOf(std::make_exception_ptr(ours)), ours.sentence());

    // A file-system error: its operation, path and reason, as its what() says them.
    const FileSystemError write(FileSystemError::Operation::write, "/media/card/a\n.jpg", ENOSPC);
    EXPECT_EQ(sentenceOf(write).wording(), "Could not write %1: %2.");
    EXPECT_EQ(sentenceOf(write).english(), write.what());
    const FileSystemError move(FileSystemError::Operation::move, "/a/x", "/a/y", EXDEV);
    EXPECT_EQ(sentenceOf(move).english(), move.what());

    // Anything else is shown in its own words; what is no std::exception is said to be unknown.
    const Sentence foreign = sentenceOf(std::runtime_error("database disk image is malformed"));
    EXPECT_TRUE(foreign.isVerbatim());
    EXPECT_EQ(foreign.english(), "database disk image is malformed");
    EXPECT_EQ(sentenceOf(std::make_exception_ptr(42)).english(), "An unknown error occurred.");
    EXPECT_FALSE(sentenceOf(std::make_exception_ptr(42)).isVerbatim());
}

} // namespace
} // namespace quillomar

#include "platform/text.h"

#include <gtest/gtest.h>

namespace quillomar::text {
namespace {

TEST(Text, Utf8Validity) {
    EXPECT_TRUE(isValidUtf8("plain"));
    EXPECT_TRUE(isValidUtf8("caf\xc3\xa9"));
    EXPECT_FALSE(isValidUtf8("caf\xe9"));
    EXPECT_FALSE(isValidUtf8("\xc3"));
    EXPECT_FALSE(isValidUtf8("\xed\xa0\x80")); // a UTF-16 surrogate
}

TEST(Text, NfcComposes) {
    EXPECT_EQ(nfc("Cafe\xcc\x81"), "Caf\xc3\xa9");
    EXPECT_EQ(nfc("bad\xff"), "bad\xff");
}

TEST(Text, LowercaseIsUnicodeAndLocaleFree) {
    EXPECT_EQ(lowercase("IMG_1.JPG"), "img_1.jpg");
    EXPECT_EQ(lowercase("\xc3\x89T\xc3\x89"), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(lowercase("I"), "i"); // never the Turkish dotless i
}

TEST(Text, EqualIgnoringCase) {
    EXPECT_TRUE(equalIgnoringCase("Screenshots", "SCREENSHOTS"));
    EXPECT_TRUE(equalIgnoringCase("\xc3\xa9t\xc3\xa9", "E\xcc\x81TE\xcc\x81"));
    EXPECT_FALSE(equalIgnoringCase("Download", "Downloads"));
    EXPECT_TRUE(containsIgnoringCase("Pixel ADB interface", "ADB Interface"));
    EXPECT_FALSE(containsIgnoringCase("MTP", "PTP"));
}

TEST(Text, EscapingControls) {
    EXPECT_EQ(escapingControls(std::string("a\nb\x1b\0c", 6)), "a\\nb\\x1b\\0c");
    EXPECT_EQ(escapingControls("caf\xc3\xa9"), "caf\xc3\xa9");
    // The C1 controls are characters of their own in UTF-8; a lone byte of their range is left to
    // the reader's decoding.
    EXPECT_EQ(escapingControls("a\xc2\x9b[31m\xc2\x85z\xc2\xa0"), "a\\u009b[31m\\u0085z\xc2\xa0");
    EXPECT_EQ(escapingControls("\x7f\x9b\xc2"), "\\x7f\x9b\xc2");
    // Nothing more to escape in an escaped text: a backslash is never doubled.
    EXPECT_EQ(escapingControls(escapingControls("a\\b\x1b")), "a\\b\\x1b");
    EXPECT_EQ(escapingNonASCII("bad\xff\x01.jpg"), "bad\\xff\\x01.jpg");
}

TEST(Text, LoggableTextHoldsNoLineBreakWhateverItsEncoding) {
    EXPECT_EQ(loggable("IMG\nERROR: forged.jpg"), "IMG\\nERROR: forged.jpg");
    EXPECT_EQ(loggable("caf\xc3\xa9\r"), "caf\xc3\xa9\\r");
    EXPECT_EQ(loggable("bad\xff\n.jpg"), "bad\\xff\\n.jpg");
}

} // namespace
} // namespace quillomar::text

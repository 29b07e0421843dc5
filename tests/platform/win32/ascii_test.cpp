// The ASCII helpers must mean the same in every language: the C locale's
// case tables differ (Turkish dotless i), these never consult them.
#include "platform/win32/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dravenlok::ascii;

TEST(Ascii, CaseIgnoredOnlyForLetters)
{
    EXPECT_TRUE(EqualsIgnoreCase("Content-Length", "content-LENGTH"));
    EXPECT_FALSE(EqualsIgnoreCase("Content-Length", "Content-Lengt"));
    // '[' and '{' differ from '@' and '`' by the case bit but are no letters.
    EXPECT_FALSE(EqualsIgnoreCase("[", "{"));
    EXPECT_FALSE(EqualsIgnoreCase("@", "`"));
    // Bytes from 0x80 up are never folded (no Latin-1 tables).
    EXPECT_FALSE(EqualsIgnoreCase("\xC9", "\xE9"));
    EXPECT_EQ(Lowered("MiXeD-\xC9.TXT"), "mixed-\xC9.txt");
}

TEST(Ascii, Trimming)
{
    struct Case {
        std::string_view text, blanks, space;
    };
    const Case cases[] = {
        {"", "", ""},
        {" \t value \t", "value", "value"},
        {"\r\n value \v\f", "\r\n value \v\f", "value"},
        {"in side", "in side", "in side"},
        {" \t ", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimBlanks(c.text), c.blanks) << '"' << c.text << '"';
        EXPECT_EQ(TrimSpace(c.text), c.space) << '"' << c.text << '"';
    }
}

TEST(Ascii, HexDigits)
{
    const std::string_view digits = "0123456789abcdefABCDEF";
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        EXPECT_EQ(HexValue(digits[i]), values[i]) << digits[i];
    }
    for (const char c : std::string_view("gG /:@`\0\x80", 10)) {
        EXPECT_EQ(HexValue(c), -1) << static_cast<int>(c);
    }
}

TEST(Ascii, PercentEncodingWritesEveryUnsafeByte)
{
    std::string out = "/";
    AppendPercentEncoded(out, std::string_view("a b\x7F\xFF\x00%~", 8), IsUnsafeInUrl);
    EXPECT_EQ(out, "/a%20b%7F%FF%00%~");
    std::string none;
    AppendPercentEncoded(none, "a b", [](unsigned char) { return false; });
    EXPECT_EQ(none, "a b");
}

}  // namespace

// The chunked decoder on its own: strict framing, every non-body byte
// counted, and the same outcome however the stream is split into pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wininet/internal/chunked.h"

namespace dravenlok::wininet {
namespace {

using Result = ChunkedDecoder::Result;

constexpr std::size_t kRoomy = 1 << 20;

struct Limits {
    std::size_t framing = kRoomy;
    std::size_t trailers = kRoomy;
    std::size_t trailerLine = kRoomy;
};

struct Outcome {
    Result result;
    std::string body;
};

Outcome DecodeInPieces(const std::string& coded, std::size_t piece, const Limits& limits)
{
    ChunkedDecoder decoder(limits.framing, limits.trailers, limits.trailerLine);
    Outcome out{Result::More, {}};
    for (std::size_t pos = 0; pos < coded.size(); pos += piece) {
        out.result = decoder.Feed(std::string_view(coded).substr(pos, piece), out.body);
        if (out.result != Result::More) {
            break;
        }
    }
    return out;
}

struct Case {
    const char* name;
    std::string coded;
    Result result;
    std::string body;
    Limits limits{};
};

std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.name;
}

class ChunkedDecoding : public ::testing::TestWithParam<Case> {};

// Whole, byte by byte, and in every split into two pieces: one outcome.
TEST_P(ChunkedDecoding, SameOutcomeHoweverSplit)
{
    const Case& c = GetParam();
    for (const std::size_t piece : {c.coded.size(), std::size_t{1}, std::size_t{3}}) {
        const Outcome out = DecodeInPieces(c.coded, piece == 0 ? 1 : piece, c.limits);
        EXPECT_EQ(out.result, c.result) << "pieces of " << piece;
        EXPECT_EQ(out.body, c.body) << "pieces of " << piece;
    }
    for (std::size_t split = 1; split < c.coded.size(); ++split) {
        ChunkedDecoder decoder(c.limits.framing, c.limits.trailers, c.limits.trailerLine);
        std::string body;
        Result result = decoder.Feed(std::string_view(c.coded).substr(0, split), body);
        if (result == Result::More) {
            result = decoder.Feed(std::string_view(c.coded).substr(split), body);
        }
        EXPECT_EQ(result, c.result) << "split at " << split;
        EXPECT_EQ(body, c.body) << "split at " << split;
    }
}

const std::string kTrailers = "0\r\nA: 1\r\nBb: 22\r\n\r\n";  // trailer section: 6 + 8 + 2 bytes

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkedDecoding,
    ::testing::Values(
        Case{"OneChunk", "5\r\nhello\r\n0\r\n\r\n", Result::Done, "hello"},
        Case{"SeveralChunksAnyHexCase", "3\r\nabc\r\na\r\n0123456789\r\n000B\r\nABCDEFGHIJK\r\n0\r\n\r\n",
             Result::Done, "abc0123456789ABCDEFGHIJK"},
        Case{"ExtensionsAndWhitespace", "5 ;a=1;b=\"x y\"\r\nhello\r\n2\t\r\n, \r\n0;end\r\n\r\n",
             Result::Done, "hello, "},
        Case{"BareLineFeeds", "5\nhello\n0\nA: 1\n\n", Result::Done, "hello"},
        Case{"Trailers", "2\r\nok\r\n" + kTrailers, Result::Done, "ok"},
        Case{"BytesAfterTheEndAreNotRead", "2\r\nok\r\n0\r\n\r\n5\r\nextra\r\n", Result::Done, "ok"},
        Case{"ZeroBytesInTheData", std::string("3\r\na\0b\r\n0\r\n\r\n", 13), Result::Done,
             std::string("a\0b", 3)},
        Case{"CutInTheData", "a\r\nhello", Result::More, "hello"},
        Case{"CutInTheTrailers", "2\r\nok\r\n0\r\nA: 1\r\n", Result::More, "ok"},
        Case{"LargestSize", "7FFFFFFFFFFFFFFF\r\nabc", Result::More, "abc"},
        Case{"SizeMissing", "\r\nhello\r\n0\r\n\r\n", Result::Invalid, ""},
        Case{"SizeNegative", "-5\r\nhello\r\n", Result::Invalid, ""},
        Case{"SizeFollowedByJunk", "5x\r\nhello\r\n", Result::Invalid, ""},
        Case{"SizeOver63Bits", "8000000000000000\r\nhello\r\n", Result::Invalid, ""},
        Case{"SizeOver16Digits", "00000000000000005\r\nhello\r\n", Result::Invalid, ""},
        Case{"CrWithoutLfAfterSize", "5\rhello\r\n", Result::Invalid, ""},
        Case{"DataLongerThanItsSize", "3\r\nhello\r\n0\r\n\r\n", Result::Invalid, "hel"},
        Case{"CrWithoutLfAfterData", "2\r\nok\rX", Result::Invalid, "ok"},
        Case{"CrWithoutLfInTrailer", "2\r\nok\r\n0\r\nA: 1\rX", Result::Invalid, "ok"},
        Case{"CrWithoutLfAtTheEnd", "2\r\nok\r\n0\r\n\rX", Result::Invalid, "ok"},
        // "2\r\n" and "\r\n" after its data, then "0\r\n": 8 bytes of framing.
        Case{"FramingAtItsAllowance", "2\r\nok\r\n0\r\n\r\n", Result::Done, "ok", {8, kRoomy, kRoomy}},
        Case{"FramingOverItsAllowance", "2\r\nok\r\n0\r\n\r\n", Result::FramingTooLarge, "ok",
             {7, kRoomy, kRoomy}},
        Case{"ExtensionOverTheAllowance", "5;" + std::string(100, 'e') + "\r\nhello\r\n0\r\n\r\n",
             Result::FramingTooLarge, "", {50, kRoomy, kRoomy}},
        Case{"TrailersAtTheirAllowance", "2\r\nok\r\n" + kTrailers, Result::Done, "ok", {kRoomy, 16, kRoomy}},
        Case{"TrailersOverTheirAllowance", "2\r\nok\r\n" + kTrailers, Result::TrailersTooLarge, "ok",
             {kRoomy, 15, kRoomy}},
        // "Bb: 22\r" is one byte over a limit of 6, "A: 1\r" within it.
        Case{"TrailerLineOverItsLimit", "2\r\nok\r\n" + kTrailers, Result::TrailersTooLarge, "ok",
             {kRoomy, kRoomy, 6}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(ChunkedDecoder, StaysFailedAndIgnoresWhatFollowsTheEnd)
{
    ChunkedDecoder broken(kRoomy, kRoomy, kRoomy);
    std::string body;
    EXPECT_EQ(broken.Feed("zz\r\n", body), Result::Invalid);
    EXPECT_EQ(broken.Feed("5\r\nhello\r\n", body), Result::Invalid);
    EXPECT_EQ(body, "");
    EXPECT_FALSE(broken.Finished());

    ChunkedDecoder done(kRoomy, kRoomy, kRoomy);
    EXPECT_EQ(done.Feed("0\r\n\r\n", body), Result::Done);
    EXPECT_TRUE(done.Finished());
    EXPECT_EQ(done.Feed("junk that is not chunked", body), Result::Done);
    EXPECT_EQ(body, "");
}

}  // namespace
}  // namespace dravenlok::wininet

// Asking a layer query with a buffer that grows to the size it asks for:
// against scripted queries, the sizes each call is offered, the text kept
// and where the asking stops.
#include "platform/mfc/internal/grow_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using dravenlok::mfc::QueryGrowing;

constexpr DWORD kLimit = 64;
// As a scripted length: ten bytes more than the call was offered.
constexpr DWORD kMore = 0xFFFFFFFF;

// One call's answer: success writes `text` (as far as the buffer holds it)
// and sets the length; failure sets the last error and the length.
struct Answer {
    bool ok;
    DWORD error;
    DWORD length;
    std::string text;
};

struct Case {
    const char* name;
    DWORD initialSize;
    std::vector<Answer> script;  // the last answer repeats
    std::optional<std::string> expected;
    std::vector<DWORD> offered;  // buffer size of each call; 0 for a null buffer
    DWORD lastError;             // after a failure
};

TEST(GrowQuery, GrowsToTheSizeAskedAndStopsWhereItMust)
{
    const Answer tooSmall10{false, ERROR_INSUFFICIENT_BUFFER, 10, ""};
    const Case cases[] = {
        {"fits at once", 8, {{true, 0, 3, "abc"}}, "abc", {8}, 0},
        {"grows to the size asked, plus a terminator", 4,
         {tooSmall10, {true, 0, 10, "0123456789"}}, "0123456789", {4, 11}, 0},
        {"asks the size with a null buffer first", 0,
         {{false, ERROR_INSUFFICIENT_BUFFER, 5, ""}, {true, 0, 5, "hello"}}, "hello", {0, 6}, 0},
        {"an empty value needs no buffer", 0, {{true, 0, 0, ""}}, "", {0}, 0},
        {"a text that grew between the calls is asked once more", 4,
         {tooSmall10, {false, ERROR_INSUFFICIENT_BUFFER, 20, ""}, {true, 0, 3, "xyz"}}, "xyz",
         {4, 11, 21}, 0},
        {"a layer that keeps asking for more is asked three times", 4,
         {{false, ERROR_INSUFFICIENT_BUFFER, kMore, ""}}, std::nullopt, {4, 15, 26},
         ERROR_INSUFFICIENT_BUFFER},
        {"asking for no more than it had ends the asking", 8,
         {{false, ERROR_INSUFFICIENT_BUFFER, 8, ""}}, std::nullopt, {8}, ERROR_INSUFFICIENT_BUFFER},
        {"asking beyond the limit ends the asking", 8,
         {{false, ERROR_INSUFFICIENT_BUFFER, kLimit + 1, ""}}, std::nullopt, {8},
         ERROR_INSUFFICIENT_BUFFER},
        {"another failure keeps its code", 8, {{false, ERROR_INTERNET_TIMEOUT, 100, ""}},
         std::nullopt, {8}, ERROR_INTERNET_TIMEOUT},
        {"the text ends at its first zero", 8, {{true, 0, 5, std::string("ab\0cd", 5)}}, "ab", {8}, 0},
        {"a length beyond the buffer is not read past it", 4, {{true, 0, 100, "wxyz"}}, "wxyz", {4},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DWORD> offered;
        const auto result = QueryGrowing(c.initialSize, kLimit, [&](char* buffer, DWORD& length) {
            EXPECT_EQ(buffer == nullptr, length == 0) << "a null buffer and only then";
            offered.push_back(length);
            const Answer& answer = c.script[std::min(offered.size(), c.script.size()) - 1];
            if (answer.ok) {
                if (buffer != nullptr) {
                    std::memcpy(buffer, answer.text.data(), std::min<std::size_t>(answer.text.size(), length));
                }
                length = answer.length;
                return true;
            }
            length = answer.length == kMore ? length + 10 : answer.length;
            SetLastError(answer.error);
            return false;
        });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(offered, c.offered);
        if (!c.expected) {
            EXPECT_EQ(GetLastError(), c.lastError);
        }
    }
}

}  // namespace

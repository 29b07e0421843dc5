// One way to ask the internet layer for a text of unknown length. The
// layer's queries fill a caller's buffer of `length` bytes; one that is too
// small fails with ERROR_INSUFFICIENT_BUFFER and sets `length` to the size
// it needs. The framework's classes ask, grow the buffer to that size and
// ask again, a bounded number of times.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/win32.h"

namespace dravenlok::mfc {

// Calls of one query: the first, and at most two more with a grown buffer
// (one for the size asked for, one for a text that grew between the calls).
inline constexpr int kGrowQueryAttempts = 3;

// Asks `query(buffer, length)` with a buffer of `initialSize` bytes (0: a
// null buffer, asking for the size only), then again with the size a failed
// call asks for, plus a byte for a terminator it may not count. Answers the
// text of the call that succeeded, up to its first zero byte and never
// beyond the buffer; nullopt when a call fails otherwise, asks for no more
// than it had or for more than `limit` bytes, or when the attempts run out,
// so a layer that keeps answering "insufficient" is not asked forever. The
// thread's last error is the failing call's.
template <typename Query>
[[nodiscard]] std::optional<std::string> QueryGrowing(DWORD initialSize, DWORD limit, Query&& query)
{
    std::vector<char> buffer(initialSize);
    for (int attempt = 0; attempt < kGrowQueryAttempts; ++attempt) {
        DWORD length = static_cast<DWORD>(buffer.size());
        if (query(buffer.empty() ? nullptr : buffer.data(), length)) {
            const std::string_view text(buffer.data(),
                                        std::min<std::size_t>(length, buffer.size()));
            return std::string(text.substr(0, text.find('\0')));
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || length <= buffer.size() ||
            length > limit) {
            return std::nullopt;
        }
        buffer.assign(static_cast<std::size_t>(length) + 1, '\0');
    }
    return std::nullopt;
}

}  // namespace dravenlok::mfc

// The final response of an exchange: its status line and header lines as
// the server sent them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/win32.h"

namespace dravenlok::wininet {

struct Response {
    std::string version;  // "HTTP/1.1"
    DWORD status = 0;
    std::string reason;
    std::vector<std::string> lines;  // status line, then each header line, without line ends

    // The value of the index-th header line called `name` (compared without
    // case, RFC 9110 §5.1), without the blanks around it; nullopt when there
    // are not that many.
    [[nodiscard]] std::optional<std::string_view> Header(std::string_view name, DWORD index) const;

    // The status and header lines as the server sent them, each followed by
    // `end`, then `end` once more to close the block: "\r\n" gives the block
    // as it came on the wire, "\0" the zero-separated list.
    [[nodiscard]] std::string Block(std::string_view end) const;
};

}  // namespace dravenlok::wininet

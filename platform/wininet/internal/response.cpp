#include "platform/wininet/internal/response.h"

#include "platform/win32/ascii.h"

namespace dravenlok::wininet {

std::optional<std::string_view> Response::Header(std::string_view name, DWORD index) const
{
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const auto colon = line.find(':');
        if (colon != std::string_view::npos &&
            ascii::EqualsIgnoreCase(ascii::TrimBlanks(line.substr(0, colon)), name)) {
            if (index == 0) {
                return ascii::TrimBlanks(line.substr(colon + 1));
            }
            --index;
        }
    }
    return std::nullopt;
}

std::string Response::Block(std::string_view end) const
{
    std::string block;
    for (const std::string& line : lines) {
        block += line;
        block += end;
    }
    block += end;
    return block;
}

}  // namespace dravenlok::wininet

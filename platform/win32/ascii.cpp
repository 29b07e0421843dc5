#include "platform/win32/ascii.h"

namespace dravenlok::ascii {

std::string Lowered(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        c = ToLower(c);
    }
    return lowered;
}

}  // namespace dravenlok::ascii

// ASCII text helpers for protocol text: header names, URL pieces, file
// extensions. They never consult the C locale, so a Turkish or German
// user's 'I' still lower-cases to 'i' and every comparison means the same
// in every language.
#pragma once

#include <string>
#include <string_view>

namespace dravenlok::ascii {

[[nodiscard]] constexpr bool IsDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

[[nodiscard]] constexpr bool IsAlpha(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

[[nodiscard]] constexpr char ToLower(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A lower-cased copy; bytes outside A-Z are kept as they are.
[[nodiscard]] std::string Lowered(std::string_view text);

[[nodiscard]] constexpr bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToLower(a[i]) != ToLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Space and horizontal tab: the blanks around an HTTP field value (OWS,
// RFC 9110 §5.6.3).
[[nodiscard]] constexpr bool IsBlank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

// The six white-space bytes of the C locale: blanks, line feed, vertical
// tab, form feed and carriage return.
[[nodiscard]] constexpr bool IsSpace(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

[[nodiscard]] constexpr std::string_view TrimBlanks(std::string_view text) noexcept
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

[[nodiscard]] constexpr std::string_view TrimSpace(std::string_view text) noexcept
{
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The value of one hex digit, -1 when `c` is none.
[[nodiscard]] constexpr int HexValue(char c) noexcept
{
    if (IsDigit(c)) {
        return c - '0';
    }
    const char lower = ToLower(c);
    return (lower >= 'a' && lower <= 'f') ? lower - 'a' + 10 : -1;
}

// Bytes that cannot stand in a URL or a request line as they are
// (RFC 3986 §2.1): controls, space, DEL and everything from 0x80 up.
[[nodiscard]] constexpr bool IsUnsafeInUrl(unsigned char c) noexcept
{
    return c <= 0x20 || c >= 0x7F;
}

// Appends `text` to `out`, each byte for which `escape` answers true
// written as '%' and two upper-case hex digits (RFC 3986 §2.1).
template <typename Escape>
void AppendPercentEncoded(std::string& out, std::string_view text, Escape escape)
{
    static constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (escape(u)) {
            out += '%';
            out += kHexDigits[u >> 4];
            out += kHexDigits[u & 0x0F];
        } else {
            out += c;
        }
    }
}

}  // namespace dravenlok::ascii

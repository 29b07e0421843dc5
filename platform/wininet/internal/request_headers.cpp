#include "platform/wininet/internal/request_headers.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/win32/ascii.h"

namespace dravenlok::wininet {
namespace {

using ascii::EqualsIgnoreCase;

constexpr bool IsTokenChar(char c) noexcept
{
    if (ascii::IsDigit(c) || ascii::IsAlpha(c)) {
        return true;
    }
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

std::optional<HeaderField> ParseLine(std::string_view line)
{
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = ascii::TrimBlanks(line.substr(colon + 1));
    if (!IsToken(name)) {
        return std::nullopt;
    }
    // Field values may hold visible bytes, blanks and obs-text (>= 0x80),
    // never other control characters (RFC 9110 §5.5).
    const bool clean = std::all_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7F);
    });
    if (!clean) {
        return std::nullopt;
    }
    return HeaderField{std::string(name), std::string(value)};
}

}  // namespace

bool IsToken(std::string_view text) noexcept
{
    return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

std::optional<std::uint64_t> ParseDecimal(std::string_view text) noexcept
{
    std::uint64_t value = 0;
    if (text.empty()) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::vector<HeaderField>> ParseHeaderLines(std::string_view text)
{
    if (const auto zero = text.find('\0'); zero != std::string_view::npos) {
        text = text.substr(0, zero);
    }
    std::vector<HeaderField> fields;
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty()) {
            continue;
        }
        auto field = ParseLine(line);
        if (!field) {
            return std::nullopt;
        }
        fields.push_back(std::move(*field));
    }
    return fields;
}

DWORD RequestHeaders::Apply(std::string_view text, Mode mode)
{
    auto fields = ParseHeaderLines(text);
    if (!fields || fields->empty()) {
        return ERROR_HTTP_INVALID_HEADER;
    }
    DWORD result = ERROR_SUCCESS;
    for (const HeaderField& field : *fields) {
        if (mode == Mode::AddIfNew && Has(field.name)) {
            result = ERROR_HTTP_HEADER_ALREADY_EXISTS;
            continue;
        }
        Put(field, mode);
    }
    return result;
}

void RequestHeaders::Put(const HeaderField& field, Mode mode)
{
    if (mode != Mode::Replace) {
        if (mode == Mode::Add || !Has(field.name)) {
            m_fields.push_back(field);
        }
        return;
    }
    auto same = [&field](const HeaderField& f) { return EqualsIgnoreCase(f.name, field.name); };
    auto first = std::find_if(m_fields.begin(), m_fields.end(), same);
    if (field.value.empty()) {
        m_fields.erase(std::remove_if(m_fields.begin(), m_fields.end(), same), m_fields.end());
        return;
    }
    if (first == m_fields.end()) {
        m_fields.push_back(field);
        return;
    }
    first->value = field.value;
    m_fields.erase(std::remove_if(std::next(first), m_fields.end(), same), m_fields.end());
}

bool RequestHeaders::Has(std::string_view name) const noexcept
{
    return Find(name) != nullptr;
}

const HeaderField* RequestHeaders::Find(std::string_view name) const noexcept
{
    const auto it = std::find_if(m_fields.begin(), m_fields.end(),
                                 [name](const HeaderField& f) { return EqualsIgnoreCase(f.name, name); });
    return it == m_fields.end() ? nullptr : &*it;
}

}  // namespace dravenlok::wininet

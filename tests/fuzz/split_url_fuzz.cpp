// SplitURL over any text, against a second splitter written here on its own
// from the client's five rules, as plain byte scans over std::string:
//   1. the scheme separator is the first ':' of the whole text;
//   2. a scheme only when the byte after it is '/'; the host then starts
//      three bytes after the ':', else at the start with the scheme "http";
//   3. the host ends at the first '/' from its start, or at the text's end;
//   4. the first ':' inside the host starts the port, read as atol reads it;
//      without one the port is 443 for exactly "https", else 80;
//   5. the path is the rest of the text from that '/' on.
// The first byte picks the code page, single-byte ("C") or UTF-8; in both, no
// byte of a multibyte character is ever ':' or '/', so the plain scans hold.
// A part of at most 1023 bytes must come out whole; a longer one is cut to
// fit its 1024-byte buffer, never inside a character.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "http_client/http_client.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using dravenlok::fuzz::Require;

constexpr std::size_t kPart = CHttpClient::kPartSize;
constexpr std::size_t kLongestPart = kPart - 1;
// The longest UTF-8 character; a cut part may stop this much short of its buffer.
constexpr std::size_t kLongestCharacter = 4;

struct Expected {
    std::string scheme;
    std::string host;
    std::string portText;
    bool hasPort = false;
    std::string path;
};

Expected SplitPlainly(const std::string& url)
{
    Expected out;
    const std::size_t length = url.size();
    const std::size_t colon = std::min(url.find(':'), length);
    std::size_t hostStart = 0;
    if (colon + 1 < length && url[colon + 1] == '/') {
        out.scheme = url.substr(0, colon);
        hostStart = colon + 3;
    } else {
        out.scheme = "http";
    }
    const std::size_t hostEnd = hostStart > length ? hostStart : std::min(url.find('/', hostStart), length);
    const std::size_t hostLength = hostStart < length ? hostEnd - hostStart : 0;
    const std::string hostAndPort = hostLength > 0 ? url.substr(hostStart, hostLength) : std::string();
    const std::size_t portColon = hostAndPort.find(':');
    if (portColon != std::string::npos) {
        out.hasPort = true;
        out.host = hostAndPort.substr(0, portColon);
        out.portText = hostAndPort.substr(portColon + 1);
    } else {
        out.host = hostAndPort;
    }
    if (hostEnd < length) {
        out.path = url.substr(hostEnd);
    }
    return out;
}

// atol's reading: white space of the C locale, one sign, decimal digits.
// nullopt when the value does not fit an int, where atol promises nothing.
std::optional<int> ReadPort(const std::string& text)
{
    std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos) {
        return 0;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::int64_t{1} << 31) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// The part as SplitURL left it in its buffer: terminated there, equal to
// the expected bytes when they fit, else their beginning cut short of the
// buffer's end by less than one character.
void CheckPart(const char* part, const std::string& expected, bool utf8, const char* what)
{
    const auto* zero = static_cast<const char*>(std::memchr(part, '\0', kPart));
    Require(zero != nullptr, what);
    const auto length = static_cast<std::size_t>(zero - part);
    if (expected.size() <= kLongestPart) {
        Require(length == expected.size(), what);
    } else {
        const std::size_t shortest = utf8 ? kLongestPart + 1 - kLongestCharacter : kLongestPart;
        Require(length >= shortest && length <= kLongestPart, what);
    }
    Require(std::memcmp(part, expected.data(), length) == 0, what);
}

int FuzzSplitUrl(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const bool utf8 = (data[0] & 1) != 0;
    std::setlocale(LC_CTYPE, utf8 ? "C.UTF-8" : "C");
    // The URL is a zero-terminated text: it ends at its first zero byte.
    std::string url(reinterpret_cast<const char*>(data + 1), size - 1);
    url.resize(std::strlen(url.c_str()));

    static const CHttpClient client;
    char scheme[kPart] = {};
    char host[kPart] = {};
    char path[kPart] = {};
    int port = -12345;
    client.SplitURL(url.c_str(), scheme, host, port, path);

    const Expected expected = SplitPlainly(url);
    CheckPart(scheme, expected.scheme, utf8, "scheme differs from the rules");
    CheckPart(host, expected.host, utf8, "host differs from the rules");
    CheckPart(path, expected.path, utf8, "path differs from the rules");
    if (!expected.hasPort) {
        Require(port == (expected.scheme == "https" ? 443 : 80), "default port differs from the rules");
    } else if (expected.portText.size() <= kLongestPart) {
        // A port text that does not fit its scratch buffer, or a number
        // beyond an int, has no defined reading to compare with.
        const std::optional<int> value = ReadPort(expected.portText);
        Require(!value || port == *value, "port differs from the rules");
    }
    std::setlocale(LC_CTYPE, "C");
    return 0;
}

}  // namespace

DRAVENLOK_FUZZ_TARGET("split_url", FuzzSplitUrl)

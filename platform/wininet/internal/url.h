// URL pieces the handle calls build from their arguments: the request
// target of a request line, the host part of the URL handed to curl, and
// the proxy lists of INTERNET_OPEN_TYPE_PROXY. The URL calls themselves
// (InternetCanonicalizeUrlA, InternetCrackUrlA) share url.cpp with them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravenlok::wininet {

// The object name as a request target: "/" for none; a fragment is not
// part of a request target (RFC 9112 §3.2), so '#' and what follows are
// dropped; bytes that cannot stand in a request line (controls, space,
// non-ASCII) are percent-encoded (RFC 3986 §2.1).
[[nodiscard]] std::string RequestTarget(std::string_view objectName);

// The host as it goes into a URL (an IPv6 address in brackets), or nullopt
// when it cannot be a host name or address. Names under ".invalid" never
// resolve (RFC 6761 §6.4).
[[nodiscard]] std::optional<std::string> UrlHost(const std::string& host);

// A proxy list as the access type INTERNET_OPEN_TYPE_PROXY takes it:
// entries separated by blanks or ';', each "http=host:port" or
// "host:port"; the first http entry, else the first plain one.
[[nodiscard]] std::string ProxyFromList(std::string_view list);

// A bypass list ("a.example;b.example <local>") as curl's CURLOPT_NOPROXY
// ("a.example,b.example"). "<local>" has no counterpart there and is left out.
[[nodiscard]] std::string NoProxyFromList(std::string_view list);

}  // namespace dravenlok::wininet

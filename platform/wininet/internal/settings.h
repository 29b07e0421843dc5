// Defaults and limits of the internet layer, in one place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/win32.h"

namespace dravenlok::wininet {

// Time-outs are in milliseconds. 0 and 0xFFFFFFFF both mean "no limit of our
// own" (for the connect time-out curl's built-in limit of 300 s then applies).
inline constexpr DWORD kNoTimeLimit = 0xFFFFFFFF;

// Each attempt at establishing the TCP connection (name lookup included).
inline constexpr DWORD kDefaultConnectTimeoutMs = 60000;
// Further attempts after one that was refused or timed out; a probe should
// report an unreachable host promptly, so none by default.
inline constexpr DWORD kDefaultConnectRetries = 0;
// Wait between two connection attempts.
inline constexpr DWORD kDefaultConnectBackoffMs = 0;
// Longest time without progress while the request (and its body) goes out.
inline constexpr DWORD kDefaultSendTimeoutMs = 30000;
// Longest time without a byte from the server while waiting for the response
// or for body data.
inline constexpr DWORD kDefaultReceiveTimeoutMs = 30000;

// The send and receive time-outs bound each wait on its own, so a server that
// sends (or takes) one byte just before either runs out could hold a caller
// until a size limit is reached: 8191 bytes at 30 s a byte is 68 hours. One
// exchange therefore has a total as well: once its connection is up, the
// calls of the exchange (send, body writes, end of request, body reads) may
// together wait at most this many times the longer of its send and receive
// time-outs as applied; then the waiting call fails with ERROR_INTERNET_TIMEOUT, as if a
// single wait had run out. Connecting is not counted: it has its own
// time-out per attempt and a bounded number of attempts. The caller's own
// time between two calls is not counted either, so a slow reader is never
// cut off for its own pace. With either time-out unlimited there is no total
// (the caller chose to wait without limit). The total is derived, not an
// option of its own: InternetQueryOptionA and InternetSetOptionExA know no
// number for it, and the test cap applies to it through the capped time-outs.
// Ten times leaves a slow but steady answer ample room: 300 s by default,
// time for the largest body a probe takes (1 MiB) at 3.5 KB/s.
inline constexpr DWORD kExchangeLimitFactor = 10;
inline constexpr std::uint64_t kDefaultExchangeLimitMs =
    std::uint64_t{kExchangeLimitFactor} * kDefaultReceiveTimeoutMs;

// The total for time-outs as applied (0 meaning none); 0: no total.
[[nodiscard]] constexpr std::uint64_t ExchangeLimitMs(DWORD sendTimeoutMs,
                                                      DWORD receiveTimeoutMs) noexcept
{
    if (sendTimeoutMs == 0 || receiveTimeoutMs == 0) {
        return 0;
    }
    const DWORD longer = sendTimeoutMs > receiveTimeoutMs ? sendTimeoutMs : receiveTimeoutMs;
    return std::uint64_t{kExchangeLimitFactor} * longer;
}

// Asking the system for a request's proxies (libproxy) may mean fetching a
// PAC file or looking for WPAD, which has no time limit of its own: the send
// waits at most the connect time-out for the answer (curl's 300 s when that
// is unlimited) and then goes direct. A question still running after its
// send gave up keeps its thread until libproxy returns; at most this many
// such threads live at once, further sessions go direct without asking.
inline constexpr long long kUnlimitedProxyWaitMs = 300000;
inline constexpr std::size_t kMaxProxyQueryThreads = 4;

// Name lookups in flight at once (lookup.h), over all names: an attempt that
// needs another while this many run fails as a name that did not resolve.
// One lookup of a name serves every attempt that needs it meanwhile, so the
// cap is reached only with this many names silent at the same time.
inline constexpr std::size_t kMaxLookupThreads = 4;
// The connect time-out curl applies when none is set (CURLOPT_CONNECTTIMEOUT):
// the longest wait for a lookup then.
inline constexpr long long kCurlConnectTimeoutMs = 300000;

// A response whose header blocks (interim 1xx blocks included) and trailer
// section together exceed this is rejected as an invalid server response
// rather than buffered.
inline constexpr std::size_t kMaxResponseHeaderBytes = 256 * 1024;
// One trailer line of a chunked body. libcurl follows the same stream to find
// its end and fails a trailer line over 64 KiB itself; while the layer holds
// body bytes it has not handed out yet, curl parses up to one receive buffer
// (kReceiveBufferBytes) ahead of it. Staying under the difference makes the
// layer the one that notices, so the failure is always its own.
inline constexpr std::size_t kMaxTrailerLineBytes = 32 * 1024;
// The framing of a chunked body in one exchange: chunk-size lines with their
// extensions, and the line ends after each chunk's data. Past it the answer
// is rejected as an invalid server response, so the bytes an exchange pulls
// are what its reader takes (plus one receive buffer), its headers and
// trailers, and at most this. 1 MiB leaves a body of 1 MiB room for chunks
// of a few bytes each; real servers send chunks of kilobytes.
inline constexpr std::size_t kMaxChunkFramingBytes = 1024 * 1024;
// curl's receive buffer (CURLOPT_BUFFERSIZE): the most one socket read pulls,
// so a small read of a large body takes little more than it asks for. curl's
// own default size: a smaller one costs a socket read, a body callback and
// often a pause and resume of the transfer per piece (1 KB pieces made a
// 100 KB body take three times as long as bare libcurl).
inline constexpr long kReceiveBufferBytes = 16 * 1024;
// InternetGetLastResponseInfoA's text is cut at this many characters.
inline constexpr std::size_t kMaxResponseInfoChars = 256;

}  // namespace dravenlok::wininet

#include "platform/wininet/internal/failure_class.h"

#include <cerrno>
#include <optional>

#include "platform/wininet/internal/curl_handles.h"
#include "platform/wininet/internal/exhaustion.h"

namespace dravenlok::wininet {

namespace {

// The machine ran out of something the exchange needed: said by the system
// call whatever curl made of it.
std::optional<DWORD> FromExhaustion(int osError) noexcept
{
    return ExhaustionFromErrno(osError);  // no descriptor left: 4; no memory: 8
}

// A failed connect, send or receive on the connection's socket.
std::optional<DWORD> FromSocketError(int osError, Phase phase) noexcept
{
    switch (osError) {
    case ECONNRESET:
    case EPIPE:  // a send after the server reset or closed its side
        return ERROR_INTERNET_CONNECTION_RESET;
    case ETIMEDOUT:  // the kernel gave up: SYN or retransmission time-out
        return ERROR_INTERNET_TIMEOUT;
    case ECONNREFUSED:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EADDRNOTAVAIL:
    case EACCES:  // a local firewall rule
    case EPERM:
        return phase == Phase::Connecting ? ERROR_INTERNET_CANNOT_CONNECT
                                          : ERROR_INTERNET_CONNECTION_ABORTED;
    case ECONNABORTED:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    default:
        return std::nullopt;
    }
}

bool BeforeTheHeaders(Phase phase) noexcept
{
    return phase == Phase::AwaitingStatus || phase == Phase::InHeaders;
}

// Through a proxy, the proxy is what answers: one that took the request and
// then sent not a byte (silent, closed or reset) is a proxy that does not
// answer. A proxy that cannot reach the server answers that itself (502,
// 504, RFC 9110 §15.6.3 and §15.6.5).
bool ProxySilent(const FailureFacts& facts) noexcept
{
    if (!facts.throughProxy ||
        (facts.phase != Phase::Sending && facts.phase != Phase::AwaitingStatus)) {
        return false;
    }
    if (facts.timedOut) {
        return true;
    }
    switch (facts.transport) {
    case Transport::TimedOut:
    case Transport::NothingReceived:
        return true;
    case Transport::ReceiveFailed:
    case Transport::SendFailed:
        return facts.osError == ECONNRESET || facts.osError == EPIPE;
    default:
        return false;
    }
}

}  // namespace

DWORD ClassifyFailure(const FailureFacts& facts) noexcept
{
    if (facts.proxyUnreachable || ProxySilent(facts)) {
        return ERROR_INTERNET_PROXY_SERVER_UNREACHABLE;  // never the target's texts
    }
    if (facts.headersTooLarge || facts.noStatusLine || facts.badFraming) {
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;  // curl only saw our callback refuse
    }
    if (facts.timedOut) {
        return ERROR_INTERNET_TIMEOUT;
    }
    if (const auto code = FromExhaustion(facts.osError)) {
        return *code;
    }
    switch (facts.transport) {
    case Transport::NameNotResolved:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case Transport::ConnectFailed:
        return FromSocketError(facts.osError, facts.phase).value_or(ERROR_INTERNET_CANNOT_CONNECT);
    case Transport::TimedOut:
        return ERROR_INTERNET_TIMEOUT;
    case Transport::SendFailed:
        return FromSocketError(facts.osError, facts.phase)
            .value_or(ERROR_INTERNET_CONNECTION_ABORTED);
    case Transport::ReceiveFailed:
        if (const auto code = FromSocketError(facts.osError, facts.phase)) {
            return *code;
        }
        // No system call failed: curl found the body's framing broken (a
        // chunk size that is no hex number or overflows, RFC 9112 §7.1).
        return facts.osError == 0 ? ERROR_HTTP_INVALID_SERVER_RESPONSE
                                  : ERROR_INTERNET_CONNECTION_ABORTED;
    case Transport::NothingReceived:
    case Transport::MalformedAnswer:
    case Transport::BadContentEncoding:
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case Transport::UnsupportedProtocol:
        return facts.phase == Phase::Connecting ? ERROR_INTERNET_UNRECOGNIZED_SCHEME
                                                : ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case Transport::ClosedBeforeLength:
        // Inside the headers the answer is unreadable; inside the body it
        // was ended early.
        return BeforeTheHeaders(facts.phase) ? ERROR_HTTP_INVALID_SERVER_RESPONSE
                                             : ERROR_INTERNET_CONNECTION_ABORTED;
    case Transport::RewindFailed:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    case Transport::OutOfMemory:
        // curl also answers this for a single status or header line over its
        // own limit (CURL_MAX_HTTP_HEADER): while the answer's head is coming
        // in, the server is the cause.
        return BeforeTheHeaders(facts.phase) ? ERROR_HTTP_INVALID_SERVER_RESPONSE
                                             : ERROR_NOT_ENOUGH_MEMORY;
    case Transport::BadUrl:
        return ERROR_INTERNET_INVALID_URL;
    case Transport::Cancelled:
        return ERROR_INTERNET_OPERATION_CANCELLED;
    case Transport::WriteRefused:
    case Transport::Other:
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
    return ERROR_INTERNET_INTERNAL_ERROR;
}

Transport TransportFromCurl(int curlCode) noexcept
{
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Transport::NameNotResolved;
    case CURLE_COULDNT_CONNECT:
        return Transport::ConnectFailed;
    case CURLE_OPERATION_TIMEDOUT:
        return Transport::TimedOut;
    case CURLE_SEND_ERROR:
        return Transport::SendFailed;
    case CURLE_RECV_ERROR:
        return Transport::ReceiveFailed;
    case CURLE_GOT_NOTHING:
        return Transport::NothingReceived;
    case CURLE_WEIRD_SERVER_REPLY:
        return Transport::MalformedAnswer;
    case CURLE_BAD_CONTENT_ENCODING:
        return Transport::BadContentEncoding;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Transport::UnsupportedProtocol;
    case CURLE_PARTIAL_FILE:
        return Transport::ClosedBeforeLength;
    case CURLE_SEND_FAIL_REWIND:
        return Transport::RewindFailed;
    case CURLE_OUT_OF_MEMORY:
        return Transport::OutOfMemory;
    case CURLE_URL_MALFORMAT:
        return Transport::BadUrl;
    case CURLE_ABORTED_BY_CALLBACK:
        return Transport::Cancelled;
    case CURLE_WRITE_ERROR:
        return Transport::WriteRefused;
    default:
        return Transport::Other;
    }
}

}  // namespace dravenlok::wininet

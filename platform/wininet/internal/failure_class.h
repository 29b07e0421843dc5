// How the layer names a failed exchange: the facts it gathers when curl
// gives up on a transfer or the layer itself stops one, and the one function
// that turns them into the code the caller gets as last error.
//
// Only codes and states take part. curl's error text and the C library's
// strerror follow the user's language, so a decision on their words would
// name one failure differently on a German desktop than on an English one.
// Private to platform/wininet; free of curl types, so tests can build facts.
#pragma once

#include "platform/win32/win32.h"

namespace dravenlok::wininet {

// Where the exchange stood when it failed.
enum class Phase {
    Connecting,      // no connection yet: name lookup, connect attempts
    Sending,         // connected; curl has not yet taken all of the request body
    AwaitingStatus,  // the request is out; no byte of the answer has been handed on
    InHeaders,       // part of the status line or header block is in
    InBody,          // the final headers are in; the body is coming
    AfterLength,     // the whole announced length of the body is in
};

// What curl reported, by kind (TransportFromCurl names its result codes).
enum class Transport {
    NameNotResolved,      // host or proxy name
    ConnectFailed,
    TimedOut,             // curl's own connect time-out
    SendFailed,           // a send on the socket failed
    ReceiveFailed,        // a receive failed, or curl could not decode the body framing
    NothingReceived,      // the server closed without a byte
    MalformedAnswer,      // a status or header line curl could not read
    BadContentEncoding,
    UnsupportedProtocol,  // a URL scheme curl does not speak, or an answer in an unknown version
    ClosedBeforeLength,   // closed cleanly before the announced length
    RewindFailed,         // a resend needed body bytes that were gone
    OutOfMemory,          // also curl's answer to a single line over its own limit
    BadUrl,
    Cancelled,            // a callback of ours stopped the transfer
    WriteRefused,         // a callback of ours took fewer bytes than offered
    Other,
};

// Everything the code is decided on. New facts go at the end, each with the
// default that means "not so".
struct FailureFacts {
    Transport transport = Transport::Other;
    // The errno of the system call that failed, as curl recorded it for this
    // failure (CURLINFO_OS_ERRNO); 0 when no system call failed.
    int osError = 0;
    Phase phase = Phase::Connecting;
    // Found by the layer itself.
    bool headersTooLarge = false;  // the header block passed kMaxResponseHeaderBytes
    bool noStatusLine = false;     // the answer does not begin with a status line
    bool timedOut = false;         // a time-out of the layer ran out (settings.h)
    bool badFraming = false;       // transfer coding or chunk framing unreadable or too long
    bool proxyUnreachable = false; // the last connect attempt went to a proxy and failed
    bool throughProxy = false;     // the exchange went to a proxy, not to the server itself
};

// The Win32 or internet code for a failed exchange.
[[nodiscard]] DWORD ClassifyFailure(const FailureFacts& facts) noexcept;

// curl's result code (a CURLcode) by kind.
[[nodiscard]] Transport TransportFromCurl(int curlCode) noexcept;

}  // namespace dravenlok::wininet

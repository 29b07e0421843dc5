// The handle-based calls of the internet layer. Each checks its arguments and
// handles, sets the last error, and hands the work to the objects behind the
// handles (internal/): a request's sending and reading to Request
// (request.cpp), which drives the exchange itself through Transfer
// (transfer.cpp).
//
// What the request flags do here (we keep no cache, so every request goes
// to the server):
//
// | Flag                          | Effect                                                  |
// |-------------------------------|---------------------------------------------------------|
// | INTERNET_FLAG_RELOAD          | none needed: nothing is ever served from a cache        |
// | INTERNET_FLAG_NO_CACHE_WRITE  | none needed: nothing is ever written to a cache         |
// | INTERNET_FLAG_FORMS_SUBMIT    | none needed: a form answer is never taken from a cache  |
// | INTERNET_FLAG_PRAGMA_NOCACHE  | "Pragma: no-cache" unless the request has a Pragma line |
// |                               | (RFC 9111 §5.4), so caches on the way pass it on too    |
// | INTERNET_FLAG_KEEP_CONNECTION | HTTP/1.0: "Connection: Keep-Alive" unless the request   |
// |                               | has a Connection line (RFC 9112 §C.2.2); HTTP/1.1       |
// |                               | connections persist anyway (RFC 9112 §9.3)              |
// | INTERNET_FLAG_EXISTING_CONNECT| none needed: every request of a session may reuse a     |
// |                               | connection the session kept (curl share handle,         |
// |                               | CURL_LOCK_DATA_CONNECT); other sessions never do        |
// | INTERNET_FLAG_NO_AUTO_REDIRECT| none needed: redirects are never followed here          |
// | INTERNET_FLAG_SECURE          | refused (ERROR_NOT_SUPPORTED): the layer speaks HTTP    |
// | INTERNET_FLAG_ASYNC (open)    | refused (ERROR_NOT_SUPPORTED): every call is blocking   |
#include "platform/wininet/wininet.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/ascii.h"
#include "platform/wininet/internal/handle_table.h"
#include "platform/wininet/internal/network_check.h"
#include "platform/wininet/internal/request.h"
#include "platform/wininet/internal/request_headers.h"
#include "platform/wininet/internal/seams.h"
#include "platform/wininet/internal/url.h"

using dravenlok::ascii::EqualsIgnoreCase;
using dravenlok::wininet::Connection;
using dravenlok::wininet::InternetObject;
using dravenlok::wininet::Level;
using dravenlok::wininet::Option;
using dravenlok::wininet::ParseDecimal;
using dravenlok::wininet::ProxyMode;
using dravenlok::wininet::Registry;
using dravenlok::wininet::Request;
using dravenlok::wininet::RequestHeaders;
using dravenlok::wininet::Session;
using dravenlok::wininet::TakeInjectedFailure;
using Call = dravenlok::wininet::testing::Call;

namespace {

BOOL Fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

HINTERNET FailHandle(DWORD code)
{
    SetLastError(code);
    return nullptr;
}

bool Injected(Call call)
{
    if (const auto code = TakeInjectedFailure(call)) {
        SetLastError(*code);
        return true;
    }
    return false;
}

// The open object behind `handle` at `level`, or null with the last error
// set: ERROR_INVALID_HANDLE for null, closed or unknown handles,
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE for a handle of another level.
template <class T>
std::shared_ptr<T> Resolve(HINTERNET handle, Level level)
{
    std::shared_ptr<InternetObject> object = Registry().Find(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (object->GetLevel() != level) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}

// The first steps of every call on a handle: a failure injected by a test,
// then the handle's object at `level`; null with the last error set.
template <class T>
std::shared_ptr<T> Enter(Call call, HINTERNET handle, Level level)
{
    if (Injected(call)) {
        return nullptr;
    }
    return Resolve<T>(handle, level);
}

// The preamble of every call on a request handle. Constructed, it takes a
// failure injected by a test, then the request behind the handle; once the
// call has checked its own arguments, Lock takes the request's lock and
// checks that the request is in a state the call accepts. Each step that
// fails sets the last error.
class RequestCall {
public:
    enum class Accepts { AnyState, AllButStreaming, Streaming, Answered };

    RequestCall(Call call, HINTERNET handle) : m_request(Enter<Request>(call, handle, Level::Request))
    {
    }

    [[nodiscard]] explicit operator bool() const noexcept { return m_request != nullptr; }
    [[nodiscard]] Request* operator->() const noexcept { return m_request.get(); }

    // False with ERROR_INTERNET_INCORRECT_HANDLE_STATE when the request is
    // in a state the call does not accept; the lock is held either way
    // until the call returns.
    [[nodiscard]] bool Lock(Accepts accepts)
    {
        m_lock = m_request->LockCalls();
        if (!Allows(accepts, m_request->GetState())) {
            SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
            return false;
        }
        return true;
    }

private:
    static constexpr bool Allows(Accepts accepts, Request::State state) noexcept
    {
        switch (accepts) {
        case Accepts::AnyState:
            return true;
        case Accepts::AllButStreaming:
            return state != Request::State::Streaming;
        case Accepts::Streaming:
            return state == Request::State::Streaming;
        case Accepts::Answered:
            return state == Request::State::Answered;
        }
        return false;
    }

    std::shared_ptr<Request> m_request;
    std::unique_lock<std::mutex> m_lock;  // released before the request
};

BOOL Result(DWORD code)
{
    return code == ERROR_SUCCESS ? TRUE : Fail(code);
}

bool HasControlCharacters(std::string_view text) noexcept
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// Header text of a call: -1 (0xFFFFFFFF) means zero-terminated; an explicit
// length never reads past the first zero byte either.
std::string_view HeaderText(LPCSTR text, DWORD length) noexcept
{
    if (text == nullptr) {
        return {};
    }
    if (length == 0xFFFFFFFF) {
        return std::string_view(text);
    }
    return std::string_view(text, strnlen(text, length));
}

std::optional<Option> OptionFor(DWORD option)
{
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
        return Option::ConnectTimeout;
    case INTERNET_OPTION_CONNECT_RETRIES:
        return Option::ConnectRetries;
    case INTERNET_OPTION_CONNECT_BACKOFF:
        return Option::ConnectBackoff;
    case INTERNET_OPTION_SEND_TIMEOUT:
        return Option::SendTimeout;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
        return Option::ReceiveTimeout;
    default:
        return std::nullopt;
    }
}

// Copies `text` and a terminating zero into the caller's buffer, Windows
// fashion: when it does not fit, ERROR_INSUFFICIENT_BUFFER and *length is
// the size needed in bytes (terminator included); else *length is the
// text's length without it. `terminated` already ends in its own zero(s).
BOOL CopyOut(std::string_view text, LPVOID buffer, LPDWORD length, bool terminated = false)
{
    const std::size_t needed = text.size() + (terminated ? 0 : 1);
    if (buffer == nullptr || *length < needed) {
        *length = static_cast<DWORD>(needed);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    auto* out = static_cast<char*>(buffer);
    std::memcpy(out, text.data(), text.size());
    if (!terminated) {
        out[text.size()] = '\0';
    }
    *length = static_cast<DWORD>(needed - 1);
    return TRUE;
}

BOOL CopyNumber(DWORD value, LPVOID buffer, LPDWORD length)
{
    if (buffer == nullptr || *length < sizeof value) {
        *length = sizeof value;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, &value, sizeof value);
    *length = sizeof value;
    return TRUE;
}

}  // namespace

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                        DWORD flags)
{
    if (Injected(Call::InternetOpen)) {
        return nullptr;
    }
    dravenlok::wininet::ForgetLastResponseInfo();
    if ((flags & INTERNET_FLAG_ASYNC) != 0) {
        return FailHandle(ERROR_NOT_SUPPORTED);
    }
    const std::string_view agentText = agent == nullptr ? std::string_view{} : agent;
    if (HasControlCharacters(agentText)) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    auto session = std::make_shared<Session>();
    session->agent = std::string(agentText);
    switch (accessType) {
    case INTERNET_OPEN_TYPE_PRECONFIG:
        session->proxyMode = ProxyMode::System;
        break;
    case INTERNET_OPEN_TYPE_DIRECT:
        session->proxyMode = ProxyMode::Direct;
        break;
    case INTERNET_OPEN_TYPE_PROXY: {
        const std::string named = proxy == nullptr ? std::string{} : dravenlok::wininet::ProxyFromList(proxy);
        if (named.empty() || HasControlCharacters(named)) {
            return FailHandle(ERROR_INVALID_PARAMETER);
        }
        session->proxyMode = ProxyMode::Named;
        session->proxy = named;
        session->noProxy = proxyBypass == nullptr ? std::string{} : dravenlok::wininet::NoProxyFromList(proxyBypass);
        break;
    }
    default:
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    if (!session->pool) {
        return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
    }
    return Registry().Add(std::move(session));
}

HINTERNET InternetConnectA(HINTERNET session, LPCSTR serverName, INTERNET_PORT port,
                           LPCSTR userName, LPCSTR password, DWORD service, DWORD /*flags*/,
                           DWORD_PTR /*context*/)
{
    auto owner = Enter<Session>(Call::InternetConnect, session, Level::Session);
    if (!owner) {
        return nullptr;
    }
    if (serverName == nullptr) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    if (service != INTERNET_SERVICE_HTTP) {
        return FailHandle(ERROR_NOT_SUPPORTED);
    }
    // Only recorded here: the name is looked up and the server reached when
    // a request is sent.
    auto connection = std::make_shared<Connection>(std::move(owner));
    connection->host = serverName;
    connection->port = port == INTERNET_INVALID_PORT_NUMBER ? INTERNET_DEFAULT_HTTP_PORT : port;
    connection->userName = userName == nullptr ? "" : userName;
    connection->password = password == nullptr ? "" : password;
    return Registry().Add(std::move(connection));
}

HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName, LPCSTR version,
                           LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags,
                           DWORD_PTR /*context*/)
{
    auto owner = Enter<Connection>(Call::HttpOpenRequest, connection, Level::Connection);
    if (!owner) {
        return nullptr;
    }
    if ((flags & INTERNET_FLAG_SECURE) != 0) {
        return FailHandle(ERROR_NOT_SUPPORTED);
    }
    const std::string_view verbText = verb == nullptr || *verb == '\0' ? "GET" : verb;
    if (!dravenlok::wininet::IsToken(verbText)) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    bool http10 = false;
    if (version != nullptr && *version != '\0') {
        if (EqualsIgnoreCase(version, "HTTP/1.0")) {
            http10 = true;
        } else if (!EqualsIgnoreCase(version, "HTTP/1.1")) {
            return FailHandle(ERROR_INVALID_PARAMETER);
        }
    }
    auto request = std::make_shared<Request>(std::move(owner));
    request->verb = std::string(verbText);
    request->target = dravenlok::wininet::RequestTarget(objectName == nullptr ? "" : objectName);
    request->http10 = http10;
    request->flags = flags;
    // "Accept: a, b" from the list (RFC 9110 §12.5.1); no list, or an empty
    // one, gives no Accept line.
    std::string accept;
    for (LPCSTR* type = acceptTypes; type != nullptr && *type != nullptr; ++type) {
        const std::string_view text(*type);
        if (text.empty()) {
            continue;
        }
        if (HasControlCharacters(text)) {
            return FailHandle(ERROR_INVALID_PARAMETER);
        }
        accept += accept.empty() ? "" : ", ";
        accept += text;
    }
    if (!accept.empty()) {
        request->headers.Put({"Accept", accept}, RequestHeaders::Mode::Add);
    }
    if (referrer != nullptr && *referrer != '\0') {
        if (HasControlCharacters(referrer)) {
            return FailHandle(ERROR_INVALID_PARAMETER);
        }
        request->headers.Put({"Referer", referrer}, RequestHeaders::Mode::Add);
    }
    return Registry().Add(std::move(request));
}


DWORD InternetAttemptConnect(DWORD /*reserved*/)
{
    if (const auto code = TakeInjectedFailure(Call::InternetAttemptConnect)) {
        SetLastError(*code);
        return *code;
    }
    const DWORD code = dravenlok::wininet::CheckNetworkUp();
    if (code != ERROR_SUCCESS) {
        SetLastError(code);
    }
    return code;
}

BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD headersLength,
                            DWORD modifiers)
{
    RequestCall target(Call::HttpAddRequestHeaders, request);
    if (!target) {
        return FALSE;
    }
    if (headers == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!target.Lock(RequestCall::Accepts::AnyState)) {
        return FALSE;
    }
    RequestHeaders::Mode mode = RequestHeaders::Mode::Add;
    if ((modifiers & HTTP_ADDREQ_FLAG_REPLACE) != 0) {
        mode = RequestHeaders::Mode::Replace;
    } else if ((modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW) != 0) {
        mode = RequestHeaders::Mode::AddIfNew;
    }
    return Result(target->headers.Apply(HeaderText(headers, headersLength), mode));
}

BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength)
{
    RequestCall target(Call::HttpSendRequest, request);
    if (!target || !target.Lock(RequestCall::Accepts::AllButStreaming)) {
        return FALSE;
    }
    if (optional == nullptr && optionalLength > 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::string_view body(static_cast<const char*>(optional), optionalLength);
    return Result(target->Send(HeaderText(headers, headersLength), body));
}

BOOL HttpSendRequestExA(HINTERNET request, LPINTERNET_BUFFERSA buffersIn,
                        LPINTERNET_BUFFERSA /*buffersOut*/, DWORD /*flags*/, DWORD_PTR /*context*/)
{
    RequestCall target(Call::HttpSendRequest, request);
    if (!target || !target.Lock(RequestCall::Accepts::AllButStreaming)) {
        return FALSE;
    }
    std::string_view headers;
    std::uint64_t total = 0;
    std::string_view first;
    if (buffersIn != nullptr) {
        if (buffersIn->dwStructSize != sizeof(INTERNET_BUFFERSA) ||
            (buffersIn->lpvBuffer == nullptr && buffersIn->dwBufferLength > 0)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        headers = HeaderText(buffersIn->lpcszHeader, buffersIn->dwHeadersLength);
        total = buffersIn->dwBufferTotal;
        if (buffersIn->lpvBuffer != nullptr) {
            first = std::string_view(static_cast<const char*>(buffersIn->lpvBuffer),
                                     buffersIn->dwBufferLength);
        }
    }
    return Result(target->BeginStream(headers, total, first));
}

BOOL InternetWriteFile(HINTERNET request, LPCVOID buffer, DWORD bytesToWrite,
                       LPDWORD bytesWritten)
{
    RequestCall target(Call::InternetWriteFile, request);
    if (!target) {
        return FALSE;
    }
    if (bytesWritten == nullptr || (buffer == nullptr && bytesToWrite > 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *bytesWritten = 0;
    if (!target.Lock(RequestCall::Accepts::Streaming)) {
        return FALSE;
    }
    return Result(target->Write(buffer, bytesToWrite, *bytesWritten));
}

BOOL HttpEndRequestA(HINTERNET request, LPINTERNET_BUFFERSA /*buffersOut*/, DWORD /*flags*/,
                     DWORD_PTR /*context*/)
{
    RequestCall target(Call::HttpEndRequest, request);
    if (!target || !target.Lock(RequestCall::Accepts::Streaming)) {
        return FALSE;
    }
    return Result(target->EndStream());
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                    LPDWORD index)
{
    RequestCall target(Call::HttpQueryInfo, request);
    if (!target) {
        return FALSE;
    }
    if (bufferLength == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!target.Lock(RequestCall::Accepts::Answered)) {
        return FALSE;
    }
    const dravenlok::wininet::Response& response = target->GetResponse();
    const bool asNumber = (infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
    if ((infoLevel & ~(HTTP_QUERY_FLAG_NUMBER | 0xFFFF)) != 0) {
        return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
    }
    std::string text;
    bool terminated = false;
    switch (infoLevel & 0xFFFF) {
    case HTTP_QUERY_STATUS_CODE:
        if (asNumber) {
            return CopyNumber(response.status, buffer, bufferLength);
        }
        text = std::to_string(response.status);
        break;
    case HTTP_QUERY_STATUS_TEXT:
        text = response.reason;
        break;
    case HTTP_QUERY_VERSION:
        text = response.version;
        break;
    case HTTP_QUERY_RAW_HEADERS_CRLF:
        text = response.Block("\r\n");
        break;
    case HTTP_QUERY_RAW_HEADERS:
        text = response.Block(std::string_view("\0", 1));
        terminated = true;
        break;
    case HTTP_QUERY_CONTENT_TYPE:
    case HTTP_QUERY_CONTENT_LENGTH:
    case HTTP_QUERY_LOCATION: {
        const DWORD level = infoLevel & 0xFFFF;
        const char* name = level == HTTP_QUERY_CONTENT_TYPE     ? "Content-Type"
                           : level == HTTP_QUERY_CONTENT_LENGTH ? "Content-Length"
                                                                : "Location";
        const auto value = response.Header(name, index == nullptr ? 0 : *index);
        if (!value) {
            return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
        }
        if (asNumber) {
            const auto number = ParseDecimal(*value);
            if (!number || *number > 0xFFFFFFFF) {
                return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
            }
            if (!CopyNumber(static_cast<DWORD>(*number), buffer, bufferLength)) {
                return FALSE;
            }
        } else if (!CopyOut(*value, buffer, bufferLength)) {
            return FALSE;
        }
        if (index != nullptr) {
            ++*index;
        }
        return TRUE;
    }
    default:
        return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
    }
    if (asNumber) {
        const auto number = ParseDecimal(text);
        if (!number || *number > 0xFFFFFFFF) {
            return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
        }
        return CopyNumber(static_cast<DWORD>(*number), buffer, bufferLength);
    }
    return CopyOut(text, buffer, bufferLength, terminated);
}

BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead)
{
    RequestCall target(Call::InternetReadFile, request);
    if (!target) {
        return FALSE;
    }
    if (bytesRead == nullptr || (buffer == nullptr && bytesToRead > 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *bytesRead = 0;
    if (!target.Lock(RequestCall::Accepts::Answered)) {
        return FALSE;
    }
    return Result(target->Read(buffer, bytesToRead, *bytesRead));
}

BOOL InternetGetLastResponseInfoA(LPDWORD error, LPSTR buffer, LPDWORD bufferLength)
{
    if (bufferLength == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (error != nullptr) {
        *error = 0;  // HTTP has no extended error numbers
    }
    return CopyOut(dravenlok::wininet::LastResponseInfo(), buffer, bufferLength);
}

BOOL InternetSetOptionExA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength,
                          DWORD /*flags*/)
{
    if (Injected(Call::InternetSetOption)) {
        return FALSE;
    }
    const std::shared_ptr<InternetObject> object = Registry().Find(handle);
    if (!object) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    const auto which = OptionFor(option);
    if (!which) {
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
    if (buffer == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    DWORD value = 0;
    if (bufferLength != sizeof value) {
        return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
    }
    std::memcpy(&value, buffer, sizeof value);
    object->SetOption(*which, value);
    return TRUE;
}

BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD bufferLength)
{
    const std::shared_ptr<InternetObject> object = Registry().Find(handle);
    if (!object) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    const auto which = OptionFor(option);
    if (!which) {
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
    if (bufferLength == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return CopyNumber(object->GetOption(*which), buffer, bufferLength);
}

BOOL InternetCloseHandle(HINTERNET handle)
{
    return Registry().Close(handle) ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

#include "platform/wininet/internal/request.h"

#include <utility>

#include "platform/wininet/internal/seams.h"
#include "platform/wininet/internal/settings.h"
#include "platform/wininet/internal/url.h"

namespace dravenlok::wininet {
namespace {

thread_local std::string t_lastResponse;

void RecordResponseInfo(const Transfer& transfer)
{
    t_lastResponse = transfer.ResponseInfo();
}

Limits LimitsOf(const Request& request)
{
    Limits limits;
    limits.connectTimeoutMs = ApplyTimeoutCap(request.GetOption(Option::ConnectTimeout));
    limits.connectRetries = request.GetOption(Option::ConnectRetries);
    limits.connectBackoffMs = ApplyBackoffCap(request.GetOption(Option::ConnectBackoff));
    limits.sendTimeoutMs = ApplyTimeoutCap(request.GetOption(Option::SendTimeout));
    limits.receiveTimeoutMs = ApplyTimeoutCap(request.GetOption(Option::ReceiveTimeout));
    limits.exchangeLimitMs = ExchangeLimitMs(limits.sendTimeoutMs, limits.receiveTimeoutMs);
    return limits;
}

}  // namespace

const std::string& LastResponseInfo() noexcept
{
    return t_lastResponse;
}

void ForgetLastResponseInfo() noexcept
{
    t_lastResponse.clear();
}

Request::Request(std::shared_ptr<Connection> connection)
    : InternetObject(Level::Request, std::move(connection))
{
}

Connection& Request::GetConnection() const noexcept
{
    return static_cast<Connection&>(*Parent());
}

// Everything a send needs, from the request, its connection and session.
// The request's own header list comes first, in its order; then what the
// session and the flags add where the request has no line of that name.
std::optional<TransferPlan> Request::Plan(DWORD& error) const
{
    const Connection& connection = GetConnection();
    const Session& session = connection.GetSession();
    const auto host = UrlHost(connection.host);
    if (!host) {
        error = ERROR_INTERNET_NAME_NOT_RESOLVED;
        return std::nullopt;
    }
    TransferPlan plan;
    plan.url = "http://" + *host + ":" + std::to_string(connection.port) + target;
    plan.verb = verb;
    plan.http10 = http10;
    RequestHeaders all = headers;
    if (!session.agent.empty() && !all.Has("User-Agent")) {
        all.Put({"User-Agent", session.agent}, RequestHeaders::Mode::Add);
    }
    if ((flags & INTERNET_FLAG_PRAGMA_NOCACHE) != 0 && !all.Has("Pragma")) {
        all.Put({"Pragma", "no-cache"}, RequestHeaders::Mode::Add);
    }
    if (http10 && (flags & INTERNET_FLAG_KEEP_CONNECTION) != 0 && !all.Has("Connection")) {
        all.Put({"Connection", "Keep-Alive"}, RequestHeaders::Mode::Add);
    }
    plan.headers = all.Fields();
    plan.proxyMode = session.proxyMode;
    plan.proxy = session.proxy;
    plan.noProxy = session.noProxy;
    plan.systemProxies = session.systemProxies;
    plan.userName = connection.userName;
    plan.password = connection.password;
    plan.limits = LimitsOf(*this);
    return plan;
}

// Extra headers given to a send call join the request's own list, each
// replacing a line of the same name.
DWORD Request::AddSendHeaders(std::string_view text)
{
    if (text.empty()) {
        return ERROR_SUCCESS;
    }
    return headers.Apply(text, RequestHeaders::Mode::Replace);
}

// A new exchange replaces the last one, whose response is forgotten.
std::unique_ptr<Transfer> Request::NewTransfer(TransferPlan plan)
{
    ForgetLastResponseInfo();
    m_transfer.reset();
    return std::make_unique<Transfer>(GetConnection().GetSession().pool, std::move(plan));
}

DWORD Request::Failed(DWORD code) noexcept
{
    m_state = State::Failed;
    return code;
}

DWORD Request::Send(std::string_view extraHeaders, std::string_view body)
{
    if (const DWORD code = AddSendHeaders(extraHeaders); code != ERROR_SUCCESS) {
        return code;
    }
    DWORD error = ERROR_SUCCESS;
    auto plan = Plan(error);
    if (!plan) {
        return Failed(error);
    }
    if (!body.empty() || verb == "POST" || verb == "PUT") {
        // A Content-Length of the caller's must agree with the data, or the
        // server would wait for bytes that never come.
        if (const auto* given = headers.Find("Content-Length")) {
            const auto announced = ParseDecimal(given->value);
            if (!announced || *announced != body.size()) {
                return ERROR_HTTP_INVALID_HEADER;
            }
        }
        plan->body = TransferPlan::Body::Whole;
        plan->wholeBody.assign(body.data(), body.size());
    }
    auto transfer = NewTransfer(std::move(*plan));
    const DWORD code = transfer->Send();
    RecordResponseInfo(*transfer);
    if (code != ERROR_SUCCESS) {
        return Failed(code);
    }
    m_transfer = std::move(transfer);
    m_state = State::Answered;
    return ERROR_SUCCESS;
}

DWORD Request::BeginStream(std::string_view extraHeaders, std::uint64_t total,
                           std::string_view first)
{
    if (const DWORD code = AddSendHeaders(extraHeaders); code != ERROR_SUCCESS) {
        return code;
    }
    // The body's length is the caller's own Content-Length when it gave one
    // (sent as it stands), else `total` (curl then sends the line).
    if (const auto* given = headers.Find("Content-Length")) {
        const auto announced = ParseDecimal(given->value);
        if (!announced) {
            return ERROR_HTTP_INVALID_HEADER;
        }
        total = *announced;
    }
    if (first.size() > total) {
        return ERROR_INVALID_PARAMETER;
    }
    DWORD error = ERROR_SUCCESS;
    auto plan = Plan(error);
    if (!plan) {
        return Failed(error);
    }
    plan->body = TransferPlan::Body::Streamed;
    plan->streamedLength = total;
    auto transfer = NewTransfer(std::move(*plan));
    DWORD code = transfer->BeginStream();
    if (code == ERROR_SUCCESS && !first.empty()) {
        DWORD written = 0;
        code = transfer->Write(first.data(), static_cast<DWORD>(first.size()), written);
    }
    if (code != ERROR_SUCCESS) {
        RecordResponseInfo(*transfer);
        return Failed(code);
    }
    m_transfer = std::move(transfer);
    m_state = State::Streaming;
    return ERROR_SUCCESS;
}

DWORD Request::Write(const void* data, DWORD size, DWORD& written)
{
    if (size == 0) {
        return ERROR_SUCCESS;
    }
    const DWORD code = m_transfer->Write(data, size, written);
    if (code == ERROR_INVALID_PARAMETER) {
        return code;  // beyond the announced length: nothing was sent
    }
    if (code != ERROR_SUCCESS) {
        RecordResponseInfo(*m_transfer);
        return Failed(code);
    }
    return ERROR_SUCCESS;
}

DWORD Request::EndStream()
{
    const DWORD code = m_transfer->EndStream();
    RecordResponseInfo(*m_transfer);
    if (code != ERROR_SUCCESS) {
        return Failed(code);
    }
    m_state = State::Answered;
    return ERROR_SUCCESS;
}

DWORD Request::Read(void* buffer, DWORD size, DWORD& read)
{
    return m_transfer->Read(buffer, size, read);
}

const Response& Request::GetResponse() const noexcept
{
    return m_transfer->GetResponse();
}

}  // namespace dravenlok::wininet

#include "platform/wininet/internal/transfer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/win32/ascii.h"
#include "platform/win32/waiting.h"
#include "platform/wininet/internal/chunked.h"
#include "platform/wininet/internal/curl_handles.h"
#include "platform/wininet/internal/exhaustion.h"
#include "platform/wininet/internal/failure_class.h"
#include "platform/wininet/internal/lookup.h"
#include "platform/wininet/internal/seams.h"
#include "platform/wininet/internal/settings.h"

namespace dravenlok::wininet {

using ascii::EqualsIgnoreCase;

void EnsureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A curl share handle holding the connection cache (CURL_LOCK_DATA_CONNECT)
// and the name cache of one session: requests of the session reuse its
// connections, requests of other sessions never do.
class ConnectionPool {
public:
    ConnectionPool()
    {
        EnsureCurlInitialised();
        m_share.reset(curl_share_init());
        if (m_share) {
            curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
            curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(m_share.get(), CURLSHOPT_LOCKFUNC, &ConnectionPool::Lock);
            curl_share_setopt(m_share.get(), CURLSHOPT_UNLOCKFUNC, &ConnectionPool::Unlock);
            curl_share_setopt(m_share.get(), CURLSHOPT_USERDATA, this);
        }
    }
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    [[nodiscard]] CURLSH* Share() const noexcept { return m_share.get(); }

private:
    // A session's requests may run on different threads; curl asks for the
    // locks itself (CURLSHOPT_LOCKFUNC).
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user)
    {
        static_cast<ConnectionPool*>(user)->m_locks.at(static_cast<std::size_t>(data)).lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user)
    {
        static_cast<ConnectionPool*>(user)->m_locks.at(static_cast<std::size_t>(data)).unlock();
    }

    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_locks;
    CurlSharePtr m_share;  // after the locks: it goes first
};

std::shared_ptr<ConnectionPool> MakeConnectionPool()
{
    return std::make_shared<ConnectionPool>();
}

namespace {

using Clock = std::chrono::steady_clock;

std::string_view WithoutLineEnd(std::string_view line) noexcept
{
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// A line the server sent, fit for a report: printable ASCII kept, every
// other byte written as \xNN, cut at kMaxResponseInfoChars with "...".
std::string Printable(std::string_view raw)
{
    std::string out;
    for (const char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        char piece[5] = {c, '\0'};
        if (u < 0x20 || u >= 0x7F) {
            std::snprintf(piece, sizeof piece, "\\x%02X", static_cast<unsigned>(u));
        }
        const std::size_t length = std::strlen(piece);
        if (out.size() + length > kMaxResponseInfoChars - 3) {
            out += "...";
            break;
        }
        out += piece;
    }
    return out;
}

// "HTTP/1.1 200 OK" -> version, status, reason. curl has checked the shape
// of the status line already; this only takes it apart.
bool ParseStatusLine(std::string_view line, Response& response)
{
    const auto space = line.find(' ');
    if (space == std::string_view::npos) {
        return false;
    }
    std::string_view rest = line.substr(space + 1);
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    if (rest.size() < 3) {
        return false;
    }
    DWORD status = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (rest[i] < '0' || rest[i] > '9') {
            return false;
        }
        status = status * 10 + static_cast<DWORD>(rest[i] - '0');
    }
    rest.remove_prefix(3);
    if (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    response.version = std::string(line.substr(0, space));
    response.status = status;
    response.reason = std::string(rest);
    return true;
}

// How the body of a final response is framed, from its Transfer-Encoding
// lines. The request sends no TE header, so chunked is the one transfer
// coding a server may apply (RFC 9112 §6.1, RFC 9110 §10.1.4);
// "identity" is the absence of one. Any other coding, or chunked that is not
// the last, leaves a body the layer cannot read: the answer is refused, as
// libcurl refuses it when it decodes the codings itself. The name is matched
// as libcurl matches it (no space before the colon), so both see the same
// framing.
enum class BodyFraming { Plain, Chunked, Unreadable };

BodyFraming FramingOf(const std::vector<std::string>& lines)
{
    constexpr std::string_view kName = "Transfer-Encoding:";
    bool chunked = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.size() < kName.size() || !EqualsIgnoreCase(line.substr(0, kName.size()), kName)) {
            continue;
        }
        std::string_view list = line.substr(kName.size());
        while (!list.empty()) {
            const auto comma = list.find(',');
            const std::string_view coding = ascii::TrimBlanks(list.substr(0, comma));
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            if (coding.empty() || EqualsIgnoreCase(coding, "identity")) {
                continue;
            }
            if (chunked || !EqualsIgnoreCase(coding, "chunked")) {
                return BodyFraming::Unreadable;  // another coding, or one after chunked
            }
            chunked = true;
        }
    }
    return chunked ? BodyFraming::Chunked : BodyFraming::Plain;
}

// One idle multi handle per thread, kept for the thread's next transfer:
// making one costs a socket pair (curl's wake-up channel) and closing it
// again, about a tenth of a small request on loopback. A transfer has its
// multi handle to itself while it lives; one is kept only when its transfer
// held its connections and names in a session pool, so nothing of one
// session stays in it for another.
thread_local CurlMultiPtr t_idleMulti;

CurlMultiPtr TakeMulti()
{
    if (t_idleMulti) {
        return std::move(t_idleMulti);
    }
    return CurlMultiPtr(curl_multi_init());
}

void KeepMulti(CurlMultiPtr multi) noexcept
{
    if (!t_idleMulti) {
        t_idleMulti = std::move(multi);
    }
}

// The system's answer (libproxy) as CURLOPT_PROXY values, in its order:
// "direct://" as "" (no proxy), HTTP and SOCKS proxies as curl names them.
// "socks://" names no version; SOCKS5 is taken, as GNOME's SOCKS host means.
// Entries of another kind (an HTTPS proxy, anything unknown) are left out:
// the layer speaks plain HTTP only.
std::vector<std::string> CurlProxies(const std::vector<std::string>& answer)
{
    std::vector<std::string> proxies;
    for (const std::string& entry : answer) {
        if (entry == "direct://") {
            proxies.emplace_back();
            continue;
        }
        const auto separator = entry.find("://");
        const bool printable = std::all_of(entry.begin(), entry.end(), [](char c) {
            return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
        });
        if (separator == std::string::npos || separator + 3 == entry.size() || !printable) {
            continue;
        }
        const std::string_view scheme(entry.data(), separator);
        if (scheme == "http" || scheme == "socks4" || scheme == "socks4a" || scheme == "socks5" ||
            scheme == "socks5h") {
            proxies.push_back(entry);
        } else if (scheme == "socks") {
            proxies.push_back("socks5://" + entry.substr(separator + 3));
        }
    }
    return proxies;
}

// The host of one of the layer's own URLs ("http://host:port/...";
// an IPv6 address in brackets), lower case.
std::string HostOf(std::string_view url)
{
    url.remove_prefix(std::min(url.size(), std::string_view("http://").size()));
    std::string_view host = url.substr(0, url.find('/'));
    if (!host.empty() && host.front() == '[') {
        host = host.substr(1, host.find(']') - 1);
    } else {
        host = host.substr(0, host.rfind(':'));
    }
    return ascii::Lowered(host);
}

// Where curl connects: a host as written (an IPv6 address without its
// brackets) and a port.
struct Endpoint {
    std::string host;
    long port = 0;
};

// The host and port of a URL ("scheme://[user@]host[:port][/...]", or a
// proxy's bare "host:port"); `defaultPort` when none is given.
std::optional<Endpoint> EndpointOf(std::string_view url, long defaultPort)
{
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
        url.remove_prefix(scheme + 3);
    }
    url = url.substr(0, url.find_first_of("/?#"));
    if (const auto at = url.rfind('@'); at != std::string_view::npos) {
        url.remove_prefix(at + 1);
    }
    Endpoint endpoint;
    std::string_view rest;
    if (!url.empty() && url.front() == '[') {
        const auto close = url.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        endpoint.host = std::string(url.substr(1, close - 1));
        rest = url.substr(close + 1);
    } else {
        const auto colon = url.find(':');
        endpoint.host = std::string(url.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view{} : url.substr(colon);
    }
    endpoint.port = defaultPort;
    if (!rest.empty()) {
        if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) {
            return std::nullopt;
        }
        long port = 0;
        for (const char c : rest.substr(1)) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            port = port * 10 + (c - '0');
        }
        endpoint.port = port;
    }
    if (endpoint.host.empty()) {
        return std::nullopt;
    }
    return endpoint;
}

// Whether curl's bypass list (CURLOPT_NOPROXY: names separated by commas,
// each matching itself and its subdomains, "*" everything) sends `host`
// around the proxy. Only decides which failure a refused connection is.
bool Bypassed(const std::string& host, std::string_view list)
{
    while (!list.empty()) {
        const auto comma = list.find(',');
        std::string_view entry = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        while (!entry.empty() && entry.front() == ' ') {
            entry.remove_prefix(1);
        }
        while (!entry.empty() && entry.back() == ' ') {
            entry.remove_suffix(1);
        }
        if (!entry.empty() && entry.front() == '.') {
            entry.remove_prefix(1);
        }
        if (entry == "*") {
            return true;
        }
        if (entry.empty() || entry.size() > host.size()) {
            continue;
        }
        const std::string_view tail = std::string_view(host).substr(host.size() - entry.size());
        if (EqualsIgnoreCase(tail, entry) &&
            (entry.size() == host.size() || host[host.size() - entry.size() - 1] == '.')) {
            return true;
        }
    }
    return false;
}

}  // namespace

struct Transfer::Impl {
    Impl(std::shared_ptr<ConnectionPool> connectionPool, TransferPlan transferPlan)
        : pool(std::move(connectionPool)), plan(std::move(transferPlan))
    {
    }
    ~Impl()
    {
        Detach();
        if (multi && pool && pool->Share() != nullptr) {
            KeepMulti(std::move(multi));
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Declaration order is release order reversed: the easy handle goes
    // before the header list it points at and before the shared pool.
    std::shared_ptr<ConnectionPool> pool;
    TransferPlan plan;
    CurlSlistPtr headerList;
    CurlSlistPtr resolveList;  // the addresses the layer looked up (CURLOPT_RESOLVE)
    CurlMultiPtr multi;
    CurlEasyPtr easy;
    bool attached = false;
    DWORD attempt = 0;
    // An attempt is due: its name lookups run in Drive, with the user
    // interface's turns, before curl gets the transfer.
    bool attemptDue = false;

    // The proxies to try in turn ("" none) and the one in use now.
    std::vector<std::string> proxies{std::string()};
    // The system's answer for this request (libproxy's order); nothing when
    // the user cancelled the wait for it.
    std::optional<std::vector<std::string>> systemAnswer;
    std::size_t proxyIndex = 0;
    // Connecting failed through every proxy there was to try: the proxy is
    // what the report must name (checked before any other cause).
    bool proxyUnreachable = false;

    // The exchange so far.
    bool connected = false;
    bool headersComplete = false;
    bool finished = false;  // curl is done with it, or it was stopped
    DWORD failure = ERROR_SUCCESS;
    std::size_t headerBytes = 0;
    bool headersTooLarge = false;  // header blocks and trailers together
    bool noStatusLine = false;
    bool badFraming = false;  // transfer coding or chunk framing not readable, or too long
    // The chunked body's decoder, from the final headers on; the body
    // callback sees the coded stream (CURLOPT_HTTP_TRANSFER_DECODING off).
    std::optional<ChunkedDecoder> chunked;
    // curl keeps the errno of the last failed system call for the whole life
    // of the handle (CURLINFO_OS_ERRNO); the value when this attempt started,
    // and again once it connected, tells a fresh one from an old one.
    long osErrorMark = 0;
    std::vector<std::string> block;  // lines of the header block being received
    Response response;
    std::string firstLine;
    Clock::time_point lastActivity = Clock::now();
    // Time the caller has waited in this exchange since it connected, and
    // the moment up to which it is counted.
    Clock::duration waited{};
    Clock::time_point waitMark = Clock::now();

    // Body bytes taken from curl and not yet read: at most one curl chunk.
    std::string pending;
    std::size_t pendingPos = 0;
    bool recvPaused = false;

    // Body going out: the bytes curl may take now (the whole body, or the
    // caller's buffer during one Write).
    const char* upData = nullptr;
    std::size_t upSize = 0;
    std::size_t upPos = 0;
    std::uint64_t upHanded = 0;  // bytes curl took in all
    bool sendPaused = false;

    enum class Goal {
        BodyWanted,  // connected, headers out, ready for the streamed body
        Drained,     // curl took every byte offered
        Headers,     // the final response's headers are in
        BodyData,    // body bytes are waiting to be read
    };

    [[nodiscard]] DWORD Configure();
    void Attach();
    void StartAttempt(waiting::Wait& wait);
    void Detach();
    void ResetProgress();
    [[nodiscard]] bool Reached(Goal goal) const noexcept;
    [[nodiscard]] DWORD Drive(Goal goal);
    void CountWaiting();
    void OnDone(CURLcode result, waiting::Wait& wait);
    [[nodiscard]] DWORD Fail(DWORD code);
    void ApplyPause();
    [[nodiscard]] DWORD MapError(CURLcode code) const;
    [[nodiscard]] DWORD OwnTimeOut() const;
    [[nodiscard]] FailureFacts Facts() const;
    [[nodiscard]] Phase CurrentPhase() const;
    [[nodiscard]] long OsError() const;
    [[nodiscard]] bool RequestBodyOut() const noexcept;
    [[nodiscard]] bool FinishBlock();
    [[nodiscard]] std::optional<DWORD> ExhaustedBefore(CURLcode code) const;
    [[nodiscard]] bool Uploading() const noexcept;
    [[nodiscard]] DWORD ChooseProxies();
    [[nodiscard]] bool ProxyInUse() const noexcept { return !proxies[proxyIndex].empty(); }
    [[nodiscard]] bool NextProxy();

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t OnUpload(char* buffer, std::size_t size, std::size_t count, void* user);
    static int OnSeek(void* user, curl_off_t offset, int origin);
    static int OnConnected(void* user, char*, char*, int, int);
};

DWORD Transfer::Impl::Configure()
{
    EnsureCurlInitialised();
    if (plan.proxyMode == ProxyMode::System) {
        // Asked before the descriptor reserve is taken: libproxy reads files
        // and starts a thread of its own, and must not meet a process that
        // the reserve has just left without descriptors.
        const DWORD connectMs = plan.limits.connectTimeoutMs;
        const std::chrono::milliseconds wait(connectMs == 0 ? kUnlimitedProxyWaitMs : connectMs);
        systemAnswer = plan.systemProxies ? plan.systemProxies->For(plan.url, wait)
                                          : std::vector<std::string>{"direct://"};
        if (!systemAnswer) {
            return ERROR_INTERNET_OPERATION_CANCELLED;
        }
    }
    if (!HoldReserve()) {
        return ERROR_TOO_MANY_OPEN_FILES;  // the process's last descriptors stay free
    }
    multi = TakeMulti();
    easy.reset(curl_easy_init());
    if (!multi || !easy) {
        // A multi handle needs a socket pair for its wake-ups.
        const DWORD code = MissingAttemptResource().value_or(ERROR_NOT_ENOUGH_MEMORY);
        if (code == ERROR_TOO_MANY_OPEN_FILES) {
            ReleaseReserve();
        }
        return code;
    }

    const bool hasBody = plan.body != TransferPlan::Body::None || plan.verb == "POST" ||
                         plan.verb == "PUT";

    // Exactly the caller's headers: curl's own Accept, Expect and
    // Proxy-Connection lines are switched off ("Name:" removes a header in
    // CURLOPT_HTTPHEADER), and so is the urlencoded Content-Type that
    // CURLOPT_POST adds; a field with an empty value goes as "Name;", which
    // curl sends as "Name:".
    std::vector<std::string> lines;
    auto has = [this](std::string_view name) {
        return std::any_of(plan.headers.begin(), plan.headers.end(),
                           [name](const HeaderField& f) { return EqualsIgnoreCase(f.name, name); });
    };
    for (const HeaderField& field : plan.headers) {
        lines.push_back(field.value.empty() ? field.name + ";" : field.name + ": " + field.value);
    }
    for (const char* name : {"Accept", "Expect", "Proxy-Connection"}) {
        if (!has(name)) {
            lines.push_back(std::string(name) + ":");
        }
    }
    if (hasBody && !has("Content-Type")) {
        lines.emplace_back("Content-Type:");
    }
    for (const std::string& line : lines) {
        curl_slist* grown = curl_slist_append(headerList.get(), line.c_str());
        if (grown == nullptr) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        (void)headerList.release();
        headerList.reset(grown);
    }

    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, plan.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // callers run their own redirect rules
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);  // the object name goes out as given
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                     plan.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    // Body bytes are handed out as the server sent them (no decoding of a
    // Content-Encoding we never asked for). Chunked framing reaches the body
    // callback, where the layer removes it itself with every framing and
    // trailer byte counted: curl's own decoding keeps each trailer line in
    // its header store without a limit.
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_TRANSFER_DECODING, 0L);
    // A reply without a status line then reaches the body callback, where it
    // is rejected with its first line kept for the report.
    curl_easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Impl::OnConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(plan.limits.connectTimeoutMs));
    // The layer looks names up itself (StartAttempt); a lookup curl would
    // still make (a SOCKS proxy's target when the layer has no address for
    // it) runs on curl's resolver thread, and when the connect time-out runs
    // out, curl by default waits for that thread before it lets go of the
    // transfer: a name server that never answers would hold the caller for
    // the resolver's whole retry schedule. With CURLOPT_QUICK_EXIT curl
    // leaves such a lookup to finish on its own thread.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    if (pool && pool->Share() != nullptr) {
        curl_easy_setopt(e, CURLOPT_SHARE, pool->Share());
    }
    if (const DWORD code = ChooseProxies(); code != ERROR_SUCCESS) {
        return code;
    }
    if (!plan.userName.empty()) {
        curl_easy_setopt(e, CURLOPT_USERNAME, plan.userName.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, plan.password.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    }

    if (hasBody) {
        // The length is always known in advance (CURLOPT_POSTFIELDSIZE_LARGE),
        // so curl sends Content-Length and never chunks the body.
        const std::uint64_t length = plan.body == TransferPlan::Body::Streamed
                                         ? plan.streamedLength
                                         : plan.wholeBody.size();
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &Impl::OnUpload);
        curl_easy_setopt(e, CURLOPT_READDATA, this);
        curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Impl::OnSeek);
        curl_easy_setopt(e, CURLOPT_SEEKDATA, this);
        if (plan.verb != "POST") {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, plan.verb.c_str());
        }
    } else if (plan.verb == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        if (plan.verb != "GET") {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, plan.verb.c_str());
        }
    }
    if (plan.body == TransferPlan::Body::Whole) {
        upData = plan.wholeBody.data();
        upSize = plan.wholeBody.size();
    }
    return ERROR_SUCCESS;
}

DWORD Transfer::Impl::ChooseProxies()
{
    CURL* e = easy.get();
    switch (plan.proxyMode) {
    case ProxyMode::System: {
        proxies = CurlProxies(systemAnswer.value_or(std::vector<std::string>{"direct://"}));
        if (proxies.empty()) {
            // The system names only proxies this layer cannot speak to.
            proxies.emplace_back();
            proxyUnreachable = true;
            return ERROR_INTERNET_PROXY_SERVER_UNREACHABLE;
        }
        // The system's answer has applied its own bypass rules already;
        // curl would apply no_proxy from the environment once more
        // (an empty CURLOPT_NOPROXY turns that off).
        curl_easy_setopt(e, CURLOPT_NOPROXY, "");
        curl_easy_setopt(e, CURLOPT_PROXY, proxies.front().c_str());
        break;
    }
    case ProxyMode::Direct:
        curl_easy_setopt(e, CURLOPT_PROXY, "");
        break;
    case ProxyMode::Named:
        curl_easy_setopt(e, CURLOPT_PROXY, plan.proxy.c_str());
        curl_easy_setopt(e, CURLOPT_NOPROXY, plan.noProxy.c_str());
        proxies = {Bypassed(HostOf(plan.url), plan.noProxy) ? std::string() : plan.proxy};
        break;
    }
    return ERROR_SUCCESS;
}

// After connecting by one of the ways the system named failed: the next
// one of its answer, with the connect attempts counted afresh.
bool Transfer::Impl::NextProxy()
{
    if (proxyIndex + 1 >= proxies.size()) {
        return false;
    }
    ++proxyIndex;
    attempt = 0;
    curl_easy_setopt(easy.get(), CURLOPT_PROXY, proxies[proxyIndex].c_str());
    Attach();
    return true;
}

void Transfer::Impl::Attach()
{
    ResetProgress();
    attemptDue = true;
}

// One attempt: the names curl would look up are looked up here (lookup.h),
// within the attempt's connect time-out, and handed to curl
// (CURLOPT_RESOLVE) with what is left of the time-out for connecting. A
// lookup that fails or runs out ends the attempt as curl's own would.
void Transfer::Impl::StartAttempt(waiting::Wait& wait)
{
    attemptDue = false;
    const auto started = Clock::now();
    const DWORD connectMs = plan.limits.connectTimeoutMs;
    const std::chrono::milliseconds limit(connectMs == 0 ? kCurlConnectTimeoutMs : connectMs);
    auto left = [&] {
        return limit - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    };

    // curl connects to the proxy when one is in use; a SOCKS4 or SOCKS5
    // proxy (not "socks4a", "socks5h") is given the target's address, which
    // curl looks up itself as well.
    struct Name {
        Endpoint endpoint;
        bool proxy = false;
    };
    std::vector<Name> names;
    const std::string& proxy = proxies[proxyIndex];
    const bool proxyWantsAddress =
        proxy.starts_with("socks4://") || proxy.starts_with("socks5://");
    if (ProxyInUse()) {
        if (const auto endpoint = EndpointOf(proxy, 1080)) {  // curl's default proxy port
            names.push_back({*endpoint, true});
        }
    }
    if (!ProxyInUse() || proxyWantsAddress) {
        if (const auto endpoint = EndpointOf(plan.url, 80)) {
            names.push_back({*endpoint, false});
        }
    }

    resolveList.reset();
    for (const Name& name : names) {
        if (IsNumericHost(name.endpoint.host)) {
            continue;
        }
        // Descriptors first: a lookup thread made with none left could not
        // even read the hosts file and would report a name that does not
        // exist (and a sanitizer's own checks need one too).
        if (const auto missing = MissingAttemptDescriptors()) {
            if (*missing == ERROR_TOO_MANY_OPEN_FILES) {
                ReleaseReserve();  // for the report and whatever comes next
            }
            (void)Fail(*missing);
            return;
        }
        LookupResult found = LookUp(name.endpoint.host, std::max(left(), std::chrono::milliseconds(0)), wait);
        switch (found.error) {
        case ERROR_SUCCESS:
            break;
        case ERROR_INTERNET_TIMEOUT:
            OnDone(CURLE_OPERATION_TIMEDOUT, wait);
            return;
        case ERROR_INTERNET_NAME_NOT_RESOLVED:
            // Checked, as curl's own failure would be, for a process out of
            // descriptors, which a lookup may have met.
            OnDone(name.proxy ? CURLE_COULDNT_RESOLVE_PROXY : CURLE_COULDNT_RESOLVE_HOST, wait);
            return;
        case ERROR_INTERNET_OPERATION_CANCELLED:
            (void)Fail(ERROR_INTERNET_OPERATION_CANCELLED);
            return;
        default:
            // The process's own resources (memory, descriptors, threads).
            if (found.error == ERROR_TOO_MANY_OPEN_FILES) {
                ReleaseReserve();  // for the report and whatever comes next
            }
            (void)Fail(found.error);
            return;
        }
        // "host:port:addr,[v6addr]" (CURLOPT_RESOLVE).
        std::string entry = name.endpoint.host + ":" + std::to_string(name.endpoint.port) + ":";
        for (std::size_t i = 0; i < found.addresses.size(); ++i) {
            const std::string& address = found.addresses[i];
            entry += i == 0 ? "" : ",";
            entry += address.find(':') != std::string::npos ? "[" + address + "]" : address;
        }
        curl_slist* grown = curl_slist_append(resolveList.get(), entry.c_str());
        if (grown == nullptr) {
            (void)Fail(ERROR_NOT_ENOUGH_MEMORY);
            return;
        }
        (void)resolveList.release();
        resolveList.reset(grown);
    }
    curl_easy_setopt(easy.get(), CURLOPT_RESOLVE, resolveList.get());
    if (connectMs != 0) {
        // What the lookups left of the attempt's time-out.
        curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::max<long long>(left().count(), 1)));
    }
    if (curl_multi_add_handle(multi.get(), easy.get()) == CURLM_OK) {
        attached = true;
    } else {
        finished = true;
        failure = ERROR_INTERNET_INTERNAL_ERROR;
    }
}

void Transfer::Impl::Detach()
{
    // Taking a transfer out before it is complete makes curl close its
    // connection, so a half-read response never reaches the pool.
    if (attached) {
        curl_multi_remove_handle(multi.get(), easy.get());
        attached = false;
    }
}

void Transfer::Impl::ResetProgress()
{
    connected = false;
    headersComplete = false;
    finished = false;
    failure = ERROR_SUCCESS;
    headerBytes = 0;
    headersTooLarge = false;
    noStatusLine = false;
    osErrorMark = OsError();
    badFraming = false;
    chunked.reset();
    block.clear();
    response = Response{};
    firstLine.clear();
    pending.clear();
    pendingPos = 0;
    recvPaused = false;
    sendPaused = false;
    lastActivity = Clock::now();
    waited = Clock::duration{};
    waitMark = lastActivity;
}

bool Transfer::Impl::Uploading() const noexcept
{
    return !headersComplete && upPos < upSize;
}

bool Transfer::Impl::Reached(Goal goal) const noexcept
{
    switch (goal) {
    case Goal::BodyWanted:
        return headersComplete || sendPaused || upHanded > 0 ||
               (connected && plan.streamedLength == 0);
    case Goal::Drained:
        return headersComplete || upPos >= upSize;
    case Goal::Headers:
        return headersComplete;
    case Goal::BodyData:
        return pendingPos < pending.size();
    }
    return false;
}

void Transfer::Impl::ApplyPause()
{
    if (attached) {
        const int mask = (recvPaused ? CURLPAUSE_RECV : 0) | (sendPaused ? CURLPAUSE_SEND : 0);
        curl_easy_pause(easy.get(), mask);
    }
}

DWORD Transfer::Impl::Fail(DWORD code)
{
    failure = code;
    finished = true;
    Detach();
    return code;
}

DWORD Transfer::Impl::Drive(Goal goal)
{
    if (goal == Goal::BodyData && recvPaused) {
        recvPaused = false;
        ApplyPause();  // curl hands the held chunk back from inside this call
    }
    if (goal == Goal::Drained && sendPaused) {
        sendPaused = false;
        ApplyPause();
    }
    // Every wait is timed on its own: a pause between two calls is the
    // caller's time, not the server's. The same holds for the total.
    lastActivity = Clock::now();
    waitMark = lastActivity;
    // A long wait lends the user interface turns (waiting.h); its answer may
    // cancel the call.
    waiting::Wait wait;
    for (;;) {
        if (attemptDue && !finished) {
            StartAttempt(wait);
            continue;
        }
        if (Reached(goal)) {
            return ERROR_SUCCESS;
        }
        if (finished) {
            if (failure != ERROR_SUCCESS) {
                return failure;
            }
            // Complete without reaching the goal: the end of the body is
            // fine, a response without headers is not.
            return goal == Goal::Headers ? Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE)
                                         : ERROR_SUCCESS;
        }
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            return Fail(ERROR_INTERNET_INTERNAL_ERROR);
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy.get()) {
                OnDone(message->data.result, wait);
                break;
            }
        }
        if (Reached(goal) || finished) {
            continue;
        }
        // curl's own CURLOPT_TIMEOUT_MS would keep running while a transfer
        // is paused, so the send and receive limits are timed here.
        int waitMs = 1000;
        if (connected && plan.limits.exchangeLimitMs != 0) {
            // The exchange's total (settings.h): a server that keeps every
            // single wait short still cannot keep the caller for longer.
            CountWaiting();
            const auto untilTotal =
                std::chrono::milliseconds(plan.limits.exchangeLimitMs) -
                std::chrono::duration_cast<std::chrono::milliseconds>(waited);
            if (untilTotal.count() <= 0) {
                return Fail(OwnTimeOut());
            }
            waitMs = static_cast<int>(std::min<long long>(waitMs, untilTotal.count()));
        }
        if (connected) {
            const DWORD limit =
                Uploading() ? plan.limits.sendTimeoutMs : plan.limits.receiveTimeoutMs;
            if (limit != 0) {
                const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(
                    Clock::now() - lastActivity);
                const auto remaining = std::chrono::milliseconds(limit) - idle;
                if (remaining.count() <= 0) {
                    return Fail(OwnTimeOut());
                }
                waitMs = static_cast<int>(std::min<long long>(waitMs, remaining.count()));
            }
        }
        int ready = 0;
        curl_multi_poll(multi.get(), nullptr, 0, wait.TimeToTurn(waitMs), &ready);
        if (ready > 0 && connected) {
            // Bytes came in (or the server took some of ours): progress, even
            // when curl holds them back until a header line is complete, so
            // the receive time-out is the time without a single byte.
            lastActivity = Clock::now();
        }
        if (wait.TakeTurn()) {
            return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
        }
        CountWaiting();  // before the next perform, which may reach the goal
    }
}

void Transfer::Impl::CountWaiting()
{
    const auto now = Clock::now();
    if (connected) {
        waited += now - waitMark;
    }
    waitMark = now;
}

void Transfer::Impl::OnDone(CURLcode result, waiting::Wait& wait)
{
    Detach();
    if (result == CURLE_OK) {
        finished = true;
        return;
    }
    // Through a proxy, a proxy that cannot be named, reached or spoken to
    // (a SOCKS handshake that fails, CURLE_PROXY) is a failed connect too.
    const bool proxyFailed =
        ProxyInUse() && (result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_PROXY);
    const bool connectFailed =
        !connected &&
        (result == CURLE_COULDNT_CONNECT || result == CURLE_OPERATION_TIMEDOUT || proxyFailed);
    if (connectFailed) {
        NoteFailedConnectAttempt();
        if (attempt < plan.limits.connectRetries) {
            ++attempt;
            if (wait.Pause(std::chrono::milliseconds(plan.limits.connectBackoffMs))) {
                finished = true;
                failure = ERROR_INTERNET_OPERATION_CANCELLED;
                return;
            }
            Attach();
            return;
        }
        // The next way out the system named (a proxy, or direct), if any;
        // when the last one was a proxy, the proxy is what failed.
        if (NextProxy()) {
            return;
        }
        proxyUnreachable = ProxyInUse();
    }
    finished = true;
    if (const auto exhausted = ExhaustedBefore(result)) {
        if (*exhausted == ERROR_TOO_MANY_OPEN_FILES) {
            ReleaseReserve();  // for the report and whatever comes next
        }
        failure = *exhausted;
        return;
    }
    failure = MapError(result);
}

std::optional<DWORD> Transfer::Impl::ExhaustedBefore(CURLcode code) const
{
    // Before the connection is up, a failed lookup or connect may be the
    // process's own limit: curl reports a resolver it could not start (no
    // socket pair or thread) as a name that did not resolve, and a socket
    // it could not make as a failed connect. The error number curl kept
    // (CURLINFO_OS_ERRNO) tells the second; a fresh attempt at getting what
    // an attempt needs tells the first.
    if (connected) {
        return std::nullopt;
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OUT_OF_MEMORY:
        break;
    default:
        return std::nullopt;
    }
    long osErrno = 0;
    if (curl_easy_getinfo(easy.get(), CURLINFO_OS_ERRNO, &osErrno) == CURLE_OK && osErrno != 0) {
        if (const auto exhausted = ExhaustionFromErrno(static_cast<int>(osErrno))) {
            return exhausted;
        }
    }
    return MissingAttemptResource();
}

DWORD Transfer::Impl::MapError(CURLcode code) const
{
    FailureFacts facts = Facts();
    facts.transport = TransportFromCurl(code);
    return ClassifyFailure(facts);
}

DWORD Transfer::Impl::OwnTimeOut() const
{
    FailureFacts facts = Facts();
    facts.timedOut = true;
    return ClassifyFailure(facts);
}

FailureFacts Transfer::Impl::Facts() const
{
    FailureFacts facts;
    const long osError = OsError();
    facts.osError = osError != osErrorMark ? static_cast<int>(osError) : 0;
    facts.phase = CurrentPhase();
    facts.headersTooLarge = headersTooLarge;
    facts.noStatusLine = noStatusLine;
    facts.badFraming = badFraming;
    facts.proxyUnreachable = proxyUnreachable;
    facts.throughProxy = !proxies.empty() && ProxyInUse();
    return facts;
}

Phase Transfer::Impl::CurrentPhase() const
{
    if (!connected) {
        return Phase::Connecting;
    }
    if (headersComplete) {
        curl_off_t announced = -1;
        curl_off_t received = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        curl_easy_getinfo(easy.get(), CURLINFO_SIZE_DOWNLOAD_T, &received);
        return announced >= 0 && received >= announced ? Phase::AfterLength : Phase::InBody;
    }
    if (headerBytes > 0 || noStatusLine) {
        return Phase::InHeaders;
    }
    return RequestBodyOut() ? Phase::AwaitingStatus : Phase::Sending;
}

long Transfer::Impl::OsError() const
{
    long osError = 0;
    if (easy) {
        curl_easy_getinfo(easy.get(), CURLINFO_OS_ERRNO, &osError);
    }
    return osError;
}

bool Transfer::Impl::RequestBodyOut() const noexcept
{
    switch (plan.body) {
    case TransferPlan::Body::None:
        return true;
    case TransferPlan::Body::Whole:
        return upHanded >= plan.wholeBody.size();
    case TransferPlan::Body::Streamed:
        return upHanded >= plan.streamedLength;
    }
    return true;
}

bool Transfer::Impl::FinishBlock()
{
    Response parsed;
    if (!ParseStatusLine(block.front(), parsed)) {
        block.clear();
        return true;
    }
    if (parsed.status < 200) {
        block.clear();  // an interim 1xx answer: the final one follows
        return true;
    }
    switch (FramingOf(block)) {
    case BodyFraming::Plain:
        break;
    case BodyFraming::Chunked:
        // Trailers share what is left of the headers' allowance.
        chunked.emplace(kMaxChunkFramingBytes, kMaxResponseHeaderBytes - headerBytes,
                        kMaxTrailerLineBytes);
        break;
    case BodyFraming::Unreadable:
        badFraming = true;
        return false;
    }
    parsed.lines = std::move(block);
    block.clear();
    response = std::move(parsed);
    headersComplete = true;
    return true;
}

std::size_t Transfer::Impl::OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& self = *static_cast<Impl*>(user);
    const std::size_t length = size * count;
    self.lastActivity = Clock::now();
    if (self.headersComplete) {
        // Not reached while curl leaves the chunked coding to the body
        // callback, where trailers are counted; they never join the block.
        return length;
    }
    self.headerBytes += length;
    if (self.headerBytes > kMaxResponseHeaderBytes) {
        self.headersTooLarge = true;
        return 0;  // stops the transfer (CURLE_WRITE_ERROR)
    }
    // curl hands over each line with its line end; a bare LF ends a line as well.
    const std::string_view line = WithoutLineEnd(std::string_view(data, length));
    if (self.firstLine.empty() && self.block.empty()) {
        self.firstLine = std::string(line.substr(0, kMaxResponseInfoChars));
    }
    if (line.empty()) {
        if (!self.block.empty() && !self.FinishBlock()) {
            return 0;  // stops the transfer (CURLE_WRITE_ERROR)
        }
        return length;
    }
    self.block.emplace_back(line);
    return length;
}

std::size_t Transfer::Impl::OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& self = *static_cast<Impl*>(user);
    const std::size_t length = size * count;
    self.lastActivity = Clock::now();
    if (!self.headersComplete) {
        // Bytes without a status line before them: not an HTTP/1.x answer.
        std::string_view text(data, length);
        if (const auto lf = text.find('\n'); lf != std::string_view::npos) {
            text = text.substr(0, lf + 1);
        }
        text = WithoutLineEnd(text);
        self.firstLine = std::string(text.substr(0, kMaxResponseInfoChars));
        self.noStatusLine = true;
        return 0;
    }
    // Pull-style: take one chunk while nothing is waiting, else pause the
    // transfer until the reader has drained it (CURL_WRITEFUNC_PAUSE).
    if (self.pendingPos < self.pending.size()) {
        self.recvPaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    self.pending.clear();
    self.pendingPos = 0;
    if (!self.chunked) {
        self.pending.assign(data, length);
        return length;
    }
    // Body bytes before a fault stay pending and are handed out before the
    // failure; a return short of `length` stops the transfer
    // (CURLE_WRITE_ERROR).
    switch (self.chunked->Feed(std::string_view(data, length), self.pending)) {
    case ChunkedDecoder::Result::More:
    case ChunkedDecoder::Result::Done:
        return length;
    case ChunkedDecoder::Result::TrailersTooLarge:
        self.headersTooLarge = true;
        return 0;
    case ChunkedDecoder::Result::Invalid:
    case ChunkedDecoder::Result::FramingTooLarge:
        self.badFraming = true;
        return 0;
    }
    return 0;
}

std::size_t Transfer::Impl::OnUpload(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto& self = *static_cast<Impl*>(user);
    self.lastActivity = Clock::now();
    const std::size_t available = self.upSize - self.upPos;
    if (available == 0) {
        self.sendPaused = true;
        return CURL_READFUNC_PAUSE;
    }
    const std::size_t n = std::min(available, size * count);
    std::memcpy(buffer, self.upData + self.upPos, n);
    self.upPos += n;
    self.upHanded += n;
    return n;
}

int Transfer::Impl::OnSeek(void* user, curl_off_t offset, int origin)
{
    // curl rewinds the body when it resends on a fresh connection after a
    // kept one turned out dead; that works while every byte it took is still
    // at hand.
    auto& self = *static_cast<Impl*>(user);
    if (origin != SEEK_SET || offset != 0 || self.upHanded != self.upPos) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    self.upPos = 0;
    self.upHanded = 0;
    return CURL_SEEKFUNC_OK;
}

int Transfer::Impl::OnConnected(void* user, char*, char*, int, int)
{
    auto& self = *static_cast<Impl*>(user);
    self.connected = true;
    self.osErrorMark = self.OsError();
    self.lastActivity = Clock::now();
    self.waitMark = self.lastActivity;  // the total counts from here
    return CURL_PREREQFUNC_OK;
}

// ---- Transfer -------------------------------------------------------------------

Transfer::Transfer(std::shared_ptr<ConnectionPool> pool, TransferPlan plan)
    : m_impl(std::make_unique<Impl>(std::move(pool), std::move(plan)))
{
}

Transfer::~Transfer() = default;

DWORD Transfer::Send()
{
    Impl& t = *m_impl;
    if (const DWORD code = t.Configure(); code != ERROR_SUCCESS) {
        return code;
    }
    t.Attach();
    return t.Drive(Impl::Goal::Headers);
}

DWORD Transfer::BeginStream()
{
    Impl& t = *m_impl;
    if (const DWORD code = t.Configure(); code != ERROR_SUCCESS) {
        return code;
    }
    t.Attach();
    return t.Drive(Impl::Goal::BodyWanted);
}

DWORD Transfer::Write(const void* data, DWORD size, DWORD& written)
{
    Impl& t = *m_impl;
    written = 0;
    if (t.finished) {
        return t.failure != ERROR_SUCCESS ? t.failure : ERROR_INTERNET_INCORRECT_HANDLE_STATE;
    }
    if (size > t.plan.streamedLength - t.upHanded) {
        return ERROR_INVALID_PARAMETER;  // more than the announced Content-Length
    }
    // curl reads straight from the caller's buffer, and only during this call.
    t.upData = static_cast<const char*>(data);
    t.upSize = size;
    t.upPos = 0;
    const DWORD code = t.Drive(Impl::Goal::Drained);
    written = static_cast<DWORD>(t.upPos);
    t.upData = nullptr;
    t.upSize = 0;
    t.upPos = 0;
    return code;
}

DWORD Transfer::EndStream()
{
    Impl& t = *m_impl;
    if (t.finished && t.failure != ERROR_SUCCESS) {
        return t.failure;
    }
    if (!t.headersComplete && t.upHanded < t.plan.streamedLength) {
        // curl would wait for the missing bytes until a time-out; the caller
        // has said it is done, so the body is short now.
        return t.Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    return t.Drive(Impl::Goal::Headers);
}

DWORD Transfer::Read(void* buffer, DWORD size, DWORD& read)
{
    Impl& t = *m_impl;
    read = 0;
    auto* out = static_cast<char*>(buffer);
    while (read < size) {
        if (t.pendingPos == t.pending.size()) {
            const DWORD code = t.Drive(Impl::Goal::BodyData);
            if (code != ERROR_SUCCESS) {
                // Bytes already copied are handed out; the failure stays and
                // answers the next read.
                return read > 0 ? ERROR_SUCCESS : code;
            }
            if (t.pendingPos == t.pending.size()) {
                break;  // end of the body
            }
        }
        const std::size_t n = std::min<std::size_t>(size - read, t.pending.size() - t.pendingPos);
        std::memcpy(out + read, t.pending.data() + t.pendingPos, n);
        t.pendingPos += n;
        read += static_cast<DWORD>(n);
    }
    return ERROR_SUCCESS;
}

const Response& Transfer::GetResponse() const noexcept
{
    return m_impl->response;
}

std::string Transfer::ResponseInfo() const
{
    const Impl& t = *m_impl;
    if (t.headersComplete && !t.response.lines.empty()) {
        return Printable(t.response.lines.front());
    }
    return Printable(t.firstLine);
}

}  // namespace dravenlok::wininet

// Misbehaving servers against the three probes and the client object. One
// table of answers (refused, silent, dripped, cut short, malformed, oversized,
// endless, reset, badly redirected); every row runs against each of the four,
// in its own process and network namespace, with the layer's time-outs
// capped. For each run: it finishes (a watchdog ends the process otherwise),
// it shows exactly the boxes that name the outcome truthfully, the server
// sent a bounded amount, the process's peak resident memory during the run
// stayed within a bound, and no handle of the internet layer is left open.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "framework_probe/get_web_file.h"
#include "http_client/client_probe.h"
#include "http_client/http_client.h"
#include "platform/win32/win32.h"
#include "platform/wininet/internal/settings.h"
#include "platform/wininet/testing.h"
#include "target_host.h"
#include "tests/support/full_listener.h"
#include "tests/support/loopback_server.h"
#include "tests/support/proxy_modules.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/silent_resolver.h"
#include "wininet_probe/direct_probe.h"

namespace {

using dravenlok::testing::HttpReply;
using dravenlok::testing::LoopbackServer;
using dravenlok::testing::RawReply;
using dravenlok::testing::RecordingPresenter;
using dravenlok::testing::Reply;
namespace seam = dravenlok::wininet::testing;
using namespace std::chrono_literals;

// Every connect, send and receive time-out of the layer is cut to this, so a
// silent server is given up on quickly; dripped bytes come faster than it.
constexpr DWORD kTimeoutCapMs = 500;
// A server that drips at this pace never lets a single wait run out; only the
// exchange's total (a few seconds under the cap) ends it.
constexpr auto kJustUnderTheCap = 350ms;
// A run that has not finished after this has hung: generous, as the suite
// also runs under the sanitizers and valgrind.
constexpr auto kWatchdog = 100s;
// Bounds of what one run may cost: what an endless server gets to send
// before the probe lets go, and how far the process's peak resident memory
// during the run may rise above what it held before.
constexpr std::uint64_t kMaxBytesSent = std::uint64_t{64} << 20;
constexpr long kMaxGrowthKiB = 50L * 1024;

constexpr std::size_t kDirectRead = 8191;  // the direct probe's one read
constexpr std::size_t kClientBuffer = CHttpClient::kBufferSize;
constexpr char kAgent[] = "TALVIK(0.9/;p)";

std::string TargetUrl(const std::string& path = "/")
{
    return std::string("http://") + kTargetHost + path;
}

std::string Text(DWORD code)
{
    const char* text = SystemMessageText(code);
    return text != nullptr ? text : "";
}

// The direct probe's report of a failed step.
std::string Report(const std::string& step, DWORD code, const std::string& lastLine)
{
    return "ReqID 0, " + step + " - " + Text(code) + " (" + std::to_string(code) + ") - " + lastLine;
}

std::string SendReport(DWORD code, const std::string& lastLine)
{
    return Report("HttpSendRequest", code, lastLine);
}

std::string UpToZero(const std::string& text)
{
    return text.substr(0, text.find('\0'));
}

// ---- Server answers -------------------------------------------------------------------

Reply Dripped(Reply reply, std::chrono::milliseconds pause, std::size_t from = 0)
{
    reply.drip = pause;
    reply.drip_from = from;
    return reply;
}

Reply Chunked(const std::string& chunks)
{
    return RawReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
               chunks);
}

Reply Redirect(const std::string& location)
{
    return HttpReply(302, "moved", {"Location: " + location});
}

std::string ManyHeaderLines(std::size_t count, std::size_t valueLength)
{
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) {
        lines += "X-Filler-" + std::to_string(i) + ": " + std::string(valueLength, 'v') + "\r\n";
    }
    return lines;
}

Reply WithHeaderBlock(const std::string& lines, const std::string& body)
{
    return RawReply("HTTP/1.1 200 OK\r\n" + lines + "Content-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body);
}

// ---- What each of the four should come to ------------------------------------------------

struct Expect {
    // The direct probe: its answer and its boxes.
    int direct = 0;
    std::vector<std::string> directBoxes;
    // The client object: Request's answer, then the code it kept (answer 0)
    // or the body it read (answer 1). The client probe shows the one or the
    // other's text.
    int client = 0;
    DWORD clientCode = 0;
    std::string clientBody;
    // The framework probe: its answer and its boxes.
    int framework = 0;
    std::vector<std::string> frameworkBoxes;
    // The direct probe's box and the client's body are a part of directBoxes
    // and clientBody from their start: how much came before the time ran out.
    bool partialBody = false;
};

// Every one of the four fails at the send with `code`; the direct probe's
// report ends with the server's first line.
Expect FailsAtSend(DWORD code, const std::string& lastLine = "")
{
    return {0, {SendReport(code, lastLine)}, 0, code, "", 0, {Text(code)}};
}

// A 200 answer whose body every one of the four takes whole.
Expect Body(const std::string& body)
{
    return {200, {UpToZero(body)}, 1, 0, body, 200, {UpToZero(body)}};
}

// The headers came and the body broke off with `code` after `partial`: the
// direct probe shows what its one read got, or its report of the read when
// the read failed with nothing; the client fails with the code and keeps
// the partial body, so its probe shows the code's text; the framework
// reports the failure. Never is a cut body shown as the answer.
Expect BodyBreaks(DWORD code, const std::string& partial,
                  const std::string& statusLine = "HTTP/1.1 200 OK")
{
    return {200,
            {partial.empty() ? Report("InternetReadFile", code, statusLine) : UpToZero(partial)},
            0,
            code,
            partial,
            0,
            {Text(code)}};
}

struct Scenario {
    const char* name;
    bool listen = true;                 // false: nothing listens on the target's port
    std::vector<Reply> replies;         // one per request, in order
    std::optional<Reply> otherwise;     // the answer to every further request
    Expect expect;
    std::size_t requests = 1;           // requests the framework probe makes
};

const std::string kLongReason(60000, 'R');
const std::string kHugeLocation = TargetUrl("/" + std::string(90000, 'a'));
const std::string kNulBody("before\0after", 12);
const std::string kInvalidUtf8 = "bad \xC3\x28 \xA0\xA1 \xF0\x28\x8C\xBC \xFF\xFE end";

std::vector<Scenario> Scenarios()
{
    std::vector<Scenario> s;
    s.push_back({"Refused", false, {}, {}, FailsAtSend(ERROR_INTERNET_CANNOT_CONNECT), 0});
    s.push_back({"Silent", true, {RawReply("", Reply::After::Hang)}, {},
                 FailsAtSend(ERROR_INTERNET_TIMEOUT)});
    s.push_back({"SilentAfterTheStatusLine", true, {RawReply("HTTP/1.1 200 OK\r\n", Reply::After::Hang)},
                 {}, FailsAtSend(ERROR_INTERNET_TIMEOUT, "HTTP/1.1 200 OK")});
    s.push_back({"SilentAfterTheHeaders", true,
                 {RawReply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", Reply::After::Hang)}, {},
                 BodyBreaks(ERROR_INTERNET_TIMEOUT, "")});
    s.push_back({"SilentHalfWayThroughTheBody", true,
                 {RawReply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf", Reply::After::Hang)}, {},
                 BodyBreaks(ERROR_INTERNET_TIMEOUT, "half")});
    s.push_back({"DripOneByteAtATime", true,
                 {Dripped(HttpReply(200, "dripped, byte by byte"), 3ms)}, {},
                 Body("dripped, byte by byte")});
    s.push_back({"CloseBeforeStatusLine", true, {RawReply("")}, {},
                 FailsAtSend(ERROR_HTTP_INVALID_SERVER_RESPONSE)});
    s.push_back({"ResetBeforeStatusLine", true, {RawReply("", Reply::After::Reset)}, {},
                 FailsAtSend(ERROR_INTERNET_CONNECTION_RESET)});
    s.push_back({"CloseInTheHeaders", true, {RawReply("HTTP/1.1 200 OK\r\nContent-Type: text/pl")}, {},
                 FailsAtSend(ERROR_HTTP_INVALID_SERVER_RESPONSE, "HTTP/1.1 200 OK")});
    s.push_back({"ResetInTheHeaders", true,
                 {RawReply("HTTP/1.1 200 OK\r\nContent-Type: text/pl", Reply::After::Reset)}, {},
                 FailsAtSend(ERROR_INTERNET_CONNECTION_RESET, "HTTP/1.1 200 OK")});
    s.push_back({"BodyShorterThanContentLength", true,
                 {RawReply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b")}, {},
                 BodyBreaks(ERROR_INTERNET_CONNECTION_ABORTED, "only ten b")});
    s.push_back({"StatusLineNotHttp", true, {RawReply("garbage from the server\r\n\r\nbody")}, {},
                 FailsAtSend(ERROR_HTTP_INVALID_SERVER_RESPONSE, "garbage from the server")});
    // curl rejects these lines before it hands them on: no line to show.
    s.push_back({"StatusCodeNotDigits", true, {RawReply("HTTP/1.1 2x0 OK\r\nContent-Length: 2\r\n\r\nok")},
                 {}, FailsAtSend(ERROR_HTTP_INVALID_SERVER_RESPONSE)});
    s.push_back({"StatusLineWithoutCode", true, {RawReply("HTTP/1.1\r\n\r\nbody")}, {},
                 FailsAtSend(ERROR_HTTP_INVALID_SERVER_RESPONSE)});
    s.push_back({"StatusLineLong", true, {HttpReply(200, "long reason", {}, kLongReason)}, {},
                 Body("long reason")});
    s.push_back({"StatusLineOverlong", true,
                 {HttpReply(200, "never seen", {}, std::string(300000, 'R'))}, {},
                 FailsAtSend(ERROR_HTTP_INVALID_SERVER_RESPONSE)});
    {
        // Over the client's 100000-byte header buffer, within what the layer takes.
        Scenario big{"HeaderBlockOver100000Bytes", true,
                     {WithHeaderBlock(ManyHeaderLines(100, 1500), "after big headers")}, {},
                     Body("after big headers")};
        big.expect.client = 0;
        big.expect.clientCode = ERROR_INSUFFICIENT_BUFFER;
        big.expect.clientBody = "after big headers";
        s.push_back(big);
    }
    s.push_back({"HeaderBlockOverTheLayersLimit", true,
                 {WithHeaderBlock(ManyHeaderLines(700, 1500), "never seen")}, {},
                 FailsAtSend(ERROR_HTTP_INVALID_SERVER_RESPONSE, "HTTP/1.1 200 OK")});
    s.push_back({"ThousandsOfHeaderLines", true,
                 {WithHeaderBlock(ManyHeaderLines(5000, 1), "after many lines")}, {},
                 Body("after many lines")});
    {
        // A header block or a run of interim answers that never ends: the
        // layer stops taking them at its limit.
        Reply headers = RawReply("HTTP/1.1 200 OK\r\n", Reply::After::Endless);
        headers.endless_chunk = "X-Again: and again\r\n";
        Reply interim = RawReply("", Reply::After::Endless);
        interim.endless_chunk = "HTTP/1.1 100 Continue\r\n\r\n";
        s.push_back({"EndlessHeaderBlock", true, {headers}, {},
                     FailsAtSend(ERROR_HTTP_INVALID_SERVER_RESPONSE, "HTTP/1.1 200 OK")});
        s.push_back({"EndlessInterimAnswers", true, {interim}, {},
                     FailsAtSend(ERROR_HTTP_INVALID_SERVER_RESPONSE, "HTTP/1.1 100 Continue")});
    }
    // A length beyond 64 bits is no length: the body runs to the close.
    s.push_back({"ContentLengthOverflowing", true,
                 {RawReply("HTTP/1.1 200 OK\r\nContent-Length: 184467440737095516160\r\n\r\nbody")}, {},
                 Body("body")});
    s.push_back({"ContentLengthNegative", true,
                 {RawReply("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nbody")}, {},
                 FailsAtSend(ERROR_HTTP_INVALID_SERVER_RESPONSE, "HTTP/1.1 200 OK")});
    s.push_back({"HeaderLineOverlong", true,
                 {WithHeaderBlock("X-Huge: " + std::string(300000, 'h') + "\r\n", "never seen")}, {},
                 FailsAtSend(ERROR_HTTP_INVALID_SERVER_RESPONSE, "HTTP/1.1 200 OK")});
    s.push_back({"ChunkSizeNegative", true, {Chunked("-5\r\nhello\r\n0\r\n\r\n")}, {},
                 BodyBreaks(ERROR_HTTP_INVALID_SERVER_RESPONSE, "")});
    s.push_back({"ChunkSizeOverflowing", true,
                 {Chunked("FFFFFFFFFFFFFFFFFFFFFFFF\r\nhello\r\n0\r\n\r\n")}, {},
                 BodyBreaks(ERROR_HTTP_INVALID_SERVER_RESPONSE, "")});
    s.push_back({"ChunkSizeMissing", true, {Chunked("\r\nhello\r\n0\r\n\r\n")}, {},
                 BodyBreaks(ERROR_HTTP_INVALID_SERVER_RESPONSE, "")});
    s.push_back({"ChunkedBodyCutShort", true, {Chunked("a\r\nhello")}, {},
                 BodyBreaks(ERROR_INTERNET_CONNECTION_ABORTED, "hello")});
    s.push_back({"ChunkBrokenAfterPartOfTheBody", true, {Chunked("5\r\nhello\r\nzz\r\n")}, {},
                 BodyBreaks(ERROR_HTTP_INVALID_SERVER_RESPONSE, "hello")});
    s.push_back({"TransferCodingNotChunked", true,
                 {RawReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nConnection: close\r\n\r\nxx")},
                 {}, FailsAtSend(ERROR_HTTP_INVALID_SERVER_RESPONSE, "HTTP/1.1 200 OK")});
    {
        // Trailers count with the header block against the layer's limit:
        // the whole answer's non-body lines just fit, or are one byte over.
        const std::string head =
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        const std::string body = "5\r\nhello\r\n0\r\n";
        const auto trailers = [&head](std::size_t total) {
            std::string lines;
            const std::size_t want = total - head.size() - 2;  // 2: the closing empty line
            while (want - lines.size() > 2000) {
                lines += "X-Trailer: " + std::string(1000, 't') + "\r\n";
            }
            const std::string last = "X-Last: ";
            return lines + last + std::string(want - lines.size() - last.size() - 2, 't') + "\r\n\r\n";
        };
        constexpr std::size_t kLimit = dravenlok::wininet::kMaxResponseHeaderBytes;
        s.push_back({"TrailersJustUnderTheLimit", true,
                     {RawReply(head + body + trailers(kLimit))}, {}, Body("hello")});
        s.push_back({"TrailersJustOverTheLimit", true,
                     {RawReply(head + body + trailers(kLimit + 1))}, {},
                     BodyBreaks(ERROR_HTTP_INVALID_SERVER_RESPONSE, "hello")});
        Reply trailing = RawReply(head + body, Reply::After::Endless);
        trailing.endless_chunk = "X-Trailer: and again\r\n";
        s.push_back({"EndlessTrailers", true, {trailing}, {},
                     BodyBreaks(ERROR_HTTP_INVALID_SERVER_RESPONSE, "hello")});
        Reply extension = RawReply(head + "5;", Reply::After::Endless);
        extension.endless_chunk = std::string(4096, 'a');
        s.push_back({"EndlessChunkExtension", true, {extension}, {},
                     BodyBreaks(ERROR_HTTP_INVALID_SERVER_RESPONSE, "")});
        // Five bytes of framing for each byte of body: the probes that take
        // little get their fill, the one that takes 1 MiB meets the framing
        // allowance first.
        Reply tiny = RawReply(head, Reply::After::Endless);
        tiny.endless_chunk = "1\r\nx\r\n";
        Expect fill = BodyBreaks(ERROR_HTTP_INVALID_SERVER_RESPONSE, "");
        fill.directBoxes = {std::string(kDirectRead, 'x')};
        fill.client = 1;
        fill.clientBody = std::string(kClientBuffer, 'x');
        s.push_back({"EndlessTinyChunks", true, {tiny}, {}, fill});
    }
    {
        // Each probe takes what it has room for and lets go of the rest.
        Reply endless = RawReply("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", Reply::After::Endless);
        endless.endless_chunk = std::string(4096, 'x');
        const std::string framework(dravenlok::framework_probe::kMaxBodyBytes, 'x');
        s.push_back({"EndlessBody", true, {endless}, {},
                     {200, {std::string(kDirectRead, 'x')}, 1, 0, std::string(kClientBuffer, 'x'),
                      200, {framework}}});
    }
    {
        // A byte just before each wait would run out, far longer than any
        // run may take: the exchange's total ends it. The headers fail the
        // send; a body is handed out as far as it came, then fails.
        const std::string status = "HTTP/1.1 200 OK\r\n";
        const std::string head = status + "Connection: close\r\n\r\n";
        const std::string dripped(2000, 'd');
        s.push_back({"DripEndlessHeadersJustUnderTheReceiveTimeOut", true,
                     {Dripped(RawReply(status + "X-Slow: " + dripped, Reply::After::Hang),
                              kJustUnderTheCap, status.size())},
                     {}, FailsAtSend(ERROR_INTERNET_TIMEOUT, "HTTP/1.1 200 OK")});
        Expect partial = BodyBreaks(ERROR_INTERNET_TIMEOUT, dripped);
        partial.partialBody = true;
        s.push_back({"DripEndlessBodyJustUnderTheReceiveTimeOut", true,
                     {Dripped(RawReply(head + dripped, Reply::After::Hang), kJustUnderTheCap,
                              head.size())},
                     {}, partial});
    }
    {
        // The most the framework probe shows, in the shapes that cost a text
        // view the most; the others show what their buffers hold.
        for (const auto& [name, piece] : {std::pair{"OneMebibyteInOneLine", 'x'}, std::pair{"OneMebibyteOfLineFeeds", '\n'}}) {
            const std::string body(dravenlok::framework_probe::kMaxBodyBytes, piece);
            s.push_back({name, true, {HttpReply(200, body)}, {},
                         {200, {body.substr(0, kDirectRead)}, 1, 0, body.substr(0, kClientBuffer), 200, {body}}});
        }
    }
    s.push_back({"NulBytesInTheBody", true, {HttpReply(200, kNulBody)}, {}, Body(kNulBody)});
    s.push_back({"InvalidUtf8InTheBody", true, {HttpReply(200, kInvalidUtf8)}, {},
                 Body(kInvalidUtf8)});
    {
        // Only the framework probe follows redirects; the others take the
        // 302 as it is.
        const Expect moved{302, {}, 1, 0, "moved", 0, {}};
        Expect self = moved;
        self.framework = 302;
        s.push_back({"RedirectLocationEmpty", true, {Redirect("")}, {}, moved});
        // The framework's parser takes at most 2084 characters of path: the
        // target is never asked.
        s.push_back({"RedirectLocationEnormous", true, {Redirect(kHugeLocation)}, {}, moved});
        s.push_back({"RedirectToItself", true, {}, Redirect(TargetUrl()), self, 2});
    }
    {
        Reply reset = RawReply("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(500, 'r'),
                          Reply::After::Reset);
        s.push_back({"ResetHalfWayThroughTheBody", true, {reset}, {},
                     BodyBreaks(ERROR_INTERNET_CONNECTION_RESET, std::string(500, 'r'))});
        s.push_back({"ResetAfterTheHeaders", true,
                     {RawReply("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", Reply::After::Reset)},
                     {}, BodyBreaks(ERROR_INTERNET_CONNECTION_RESET, "")});
    }
    return s;
}

const std::vector<Scenario>& AllScenarios()
{
    static const std::vector<Scenario> scenarios = Scenarios();
    return scenarios;
}

// ---- Running one of the four --------------------------------------------------------------

enum class Subject { DirectProbe, ClientProbe, FrameworkProbe, ClientObject };

constexpr const char* SubjectName(Subject subject)
{
    switch (subject) {
    case Subject::DirectProbe: return "DirectProbe";
    case Subject::ClientProbe: return "ClientProbe";
    case Subject::FrameworkProbe: return "FrameworkProbe";
    case Subject::ClientObject: return "ClientObject";
    }
    return "";
}

void PrintTo(Subject subject, std::ostream* out)
{
    *out << SubjectName(subject);
}

// Ends the process when the guarded run has not finished in time: a probe
// that hangs cannot be stopped from outside, and a hang is the fault.
class Watchdog {
public:
    explicit Watchdog(std::string what)
        : m_thread([this, what = std::move(what)] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, kWatchdog, [this] { return m_finished; })) {
                  std::fprintf(stderr, "watchdog: %s did not finish\n", what.c_str());
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;  // last: starts once the rest is in place
};

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when absent.
long StatusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::atol(line.c_str() + field.size() + 1);
        }
    }
    return -1;
}

// Starts a new peak: the kernel sets the peak resident size (VmHWM) to the
// current one when 5 is written to clear_refs (proc(5)). Answers the
// resident size it starts from.
long StartPeakKiB()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusKiB("VmRSS");
}

// Compares box texts without printing megabytes when they differ. With
// `partial`, each text shown is a non-empty start of the expected one, short
// of its end.
void ExpectBoxes(const std::vector<std::string>& shown, const std::vector<std::string>& expected,
                 bool partial = false)
{
    ASSERT_EQ(shown.size(), expected.size()) << "boxes shown";
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (partial) {
            EXPECT_FALSE(shown[i].empty()) << "box " << i;
            EXPECT_LT(shown[i].size(), expected[i].size()) << "box " << i;
            EXPECT_TRUE(expected[i].starts_with(shown[i])) << "box " << i << ": " << shown[i];
            continue;
        }
        if (shown[i].size() < 2000 && expected[i].size() < 2000) {
            EXPECT_EQ(shown[i], expected[i]) << "box " << i;
            continue;
        }
        EXPECT_EQ(shown[i].size(), expected[i].size()) << "length of box " << i;
        EXPECT_TRUE(shown[i] == expected[i]) << "box " << i << " differs in its content";
    }
}

// libproxy's modules loaded before the matrix (see proxy_modules.h).
class ProxyModulesLoaded : public ::testing::Environment {
public:
    void SetUp() override { dravenlok::testing::LoadProxyModules(); }
};
[[maybe_unused]] ::testing::Environment* const kProxyModulesLoaded =
    ::testing::AddGlobalTestEnvironment(new ProxyModulesLoaded);

class HostileServerTest : public ::testing::TestWithParam<std::tuple<std::size_t, Subject>> {
protected:
    void SetUp() override { seam::CapTimeoutsForTesting(kTimeoutCapMs); }
    void TearDown() override
    {
        seam::CapTimeoutsForTesting(0);
        seam::ClearInjectedFailures();
    }
};

TEST_P(HostileServerTest, FinishesTruthfullyBoundedAndClean)
{
    const Scenario& scenario = AllScenarios().at(std::get<0>(GetParam()));
    const Subject subject = std::get<1>(GetParam());
    const Expect& expect = scenario.expect;

    std::optional<LoopbackServer> server;
    if (scenario.listen) {
        server.emplace();
        for (const Reply& reply : scenario.replies) {
            server->Push(reply);
        }
        if (scenario.otherwise) {
            server->SetDefault(*scenario.otherwise);
        }
    }
    RecordingPresenter boxes;
    const long rssBefore = StartPeakKiB();
    ASSERT_GT(rssBefore, 0);

    int result = -1;
    DWORD code = 0;
    std::string body;
    {
        const Watchdog watchdog(std::string(scenario.name) + " against " + SubjectName(subject));
        switch (subject) {
        case Subject::DirectProbe:
            result = RunDirectProbe(kTargetHost, "", "");
            break;
        case Subject::ClientProbe:
            RunClientProbe();
            break;
        case Subject::FrameworkProbe:
            result = dravenlok::framework_probe::GetWebFile("GetWebFile", kTargetHost, INTERNET_DEFAULT_HTTP_PORT,
                                                            "/");
            break;
        case Subject::ClientObject: {
            const auto client = std::make_unique<CHttpClient>();
            result = client->Request(TargetUrl().c_str(), REQUEST_GET, kAgent);
            code = client->GetLastErrorCode();
            const char* read = client->GetBody();
            body.assign(read, strnlen(read, kClientBuffer));
            break;
        }
        }
    }

    switch (subject) {
    case Subject::DirectProbe:
        EXPECT_EQ(result, expect.direct);
        ExpectBoxes(boxes.Texts(), expect.directBoxes, expect.partialBody);
        break;
    case Subject::ClientProbe:
        ExpectBoxes(boxes.Texts(), {expect.client == 1 ? UpToZero(expect.clientBody)
                                                       : Text(expect.clientCode)},
                    expect.partialBody && expect.client == 1);
        break;
    case Subject::FrameworkProbe:
        EXPECT_EQ(result, expect.framework);
        ExpectBoxes(boxes.Texts(), expect.frameworkBoxes);
        if (server) {
            EXPECT_EQ(server->Requests().size(), scenario.requests);
        }
        break;
    case Subject::ClientObject:
        EXPECT_EQ(result, expect.client);
        if (expect.client == 0) {
            EXPECT_EQ(code, expect.clientCode) << Text(code);
        }
        ExpectBoxes({body}, {UpToZero(expect.clientBody)}, expect.partialBody);
        break;
    }

    EXPECT_EQ(seam::OpenHandleCount(), 0U) << "handles left open";
    if (server) {
        EXPECT_LT(server->BytesSent(), kMaxBytesSent) << "the probe kept reading";
    }
    const long peak = StatusKiB("VmHWM");
    EXPECT_LT(peak - rssBefore, kMaxGrowthKiB)
        << "peak resident memory rose from " << rssBefore << " KiB to " << peak << " KiB";
}

std::string CaseName(const ::testing::TestParamInfo<HostileServerTest::ParamType>& info)
{
    return std::string(AllScenarios().at(std::get<0>(info.param)).name) + "_" +
           SubjectName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Matrix, HostileServerTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, AllScenarios().size()),
                                            ::testing::Values(Subject::DirectProbe,
                                                              Subject::ClientProbe,
                                                              Subject::FrameworkProbe,
                                                              Subject::ClientObject)),
                         CaseName);

// ---- The longest wait of each probe ------------------------------------------------------

// The kinds of failure a probe may wait on, each with its longest wait
// derived from the time-outs a probe runs under. README.md's table is
// checked against these figures at the default settings, and every case
// runs here under the test cap and must end within its bound.
enum class Failure { Refused, NoRoute, PacketsDropped, SilentServer, SilentResolver, DrippingServer };

constexpr const char* FailureName(Failure failure)
{
    switch (failure) {
    case Failure::Refused: return "Refused";
    case Failure::NoRoute: return "NoRoute";
    case Failure::PacketsDropped: return "PacketsDropped";
    case Failure::SilentServer: return "SilentServer";
    case Failure::SilentResolver: return "SilentResolver";
    case Failure::DrippingServer: return "DrippingServer";
    }
    return "";
}

// The settings one probe runs under.
struct Settings {
    DWORD connectMs = 0;
    DWORD retries = 0;
    DWORD backoffMs = 0;
    DWORD sendMs = 0;
    DWORD receiveMs = 0;
};

Settings DefaultsOf(Subject subject)
{
    namespace w = dravenlok::wininet;
    namespace f = dravenlok::framework_probe;
    Settings s{w::kDefaultConnectTimeoutMs, w::kDefaultConnectRetries, w::kDefaultConnectBackoffMs,
               w::kDefaultSendTimeoutMs, w::kDefaultReceiveTimeoutMs};
    if (subject == Subject::FrameworkProbe) {
        s.connectMs = f::kConnectTimeoutMs;
        s.retries = f::kConnectRetries;
        s.backoffMs = f::kConnectBackoffMs;
    }
    return s;
}

Settings Capped(Settings s, DWORD cap)
{
    for (DWORD* value : {&s.connectMs, &s.backoffMs, &s.sendMs, &s.receiveMs}) {
        *value = std::min(*value, cap);
    }
    return s;
}

// The longest a probe waits, in milliseconds, for one request: every
// connection attempt (name lookup included) runs for its connect time-out,
// with the back-off between attempts; a refusal or a missing route is
// known at once, but is tried again after the back-off all the same. Once
// connected, a silent server is given up on after the receive time-out
// (the request itself goes out at once), a dripping one after the
// exchange's total.
std::uint64_t LongestWaitMs(Failure failure, const Settings& s)
{
    const std::uint64_t attempts = s.retries + 1;
    const std::uint64_t backoffs = std::uint64_t{s.retries} * s.backoffMs;
    switch (failure) {
    case Failure::Refused:
    case Failure::NoRoute:
        return backoffs;
    case Failure::PacketsDropped:
    case Failure::SilentResolver:
        return attempts * s.connectMs + backoffs;
    case Failure::SilentServer:
        return s.receiveMs;
    case Failure::DrippingServer:
        return dravenlok::wininet::ExchangeLimitMs(s.sendMs, s.receiveMs);
    }
    return 0;
}

constexpr Failure kFailures[] = {Failure::Refused, Failure::NoRoute, Failure::PacketsDropped,
                                 Failure::SilentServer, Failure::SilentResolver, Failure::DrippingServer};

void PrintTo(Failure failure, std::ostream* out)
{
    *out << FailureName(failure);
}

std::string Seconds(std::uint64_t ms)
{
    std::ostringstream out;
    out << ms / 1000;
    if (ms % 1000 != 0) {
        out << "." << (ms % 1000) / 100;
    }
    return out.str() + " s";
}

// README.md has one row per kind of failure: its name in the first column,
// then the waits of the direct, the client and the framework probe.
TEST(LongestWaitTable, ReadmeShowsTheWaitsOfTheDefaultSettings)
{
    const char* source = std::getenv("DRAVENLOK_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream readme(std::string(source) + "/README.md");
    ASSERT_TRUE(readme.is_open());
    std::vector<std::string> rows;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("| ") && line.find(" s |") != std::string::npos) {
            rows.push_back(line);
        }
    }
    const std::pair<Failure, const char*> names[] = {
        {Failure::Refused, "refused"},          {Failure::NoRoute, "no route to the host"},
        {Failure::PacketsDropped, "no answer to connect (packets dropped)"},
        {Failure::SilentServer, "silent server (connects, never answers)"},
        {Failure::SilentResolver, "silent name server"},
        {Failure::DrippingServer, "dripping server (a byte just before each time-out)"}};
    for (const auto& [failure, name] : names) {
        std::string expected = std::string("| ") + name;
        for (const Subject subject : {Subject::DirectProbe, Subject::ClientProbe, Subject::FrameworkProbe}) {
            expected += " | " + Seconds(LongestWaitMs(failure, DefaultsOf(subject)));
        }
        const bool found = std::any_of(rows.begin(), rows.end(),
                                       [&](const std::string& row) { return row.starts_with(expected + " |"); });
        EXPECT_TRUE(found) << "README.md has no row starting \"" << expected << " |\"";
    }
}

using dravenlok::testing::FullListener;

// The cap the waits run under here, and the room given on top of a bound
// for starting and ending a probe (the suite also runs under valgrind).
constexpr DWORD kWaitCapMs = 300;
constexpr auto kWaitSlack = 4s;

class LongestWait : public ::testing::TestWithParam<std::tuple<Failure, Subject>> {
protected:
    void SetUp() override { seam::CapTimeoutsForTesting(kWaitCapMs); }
    void TearDown() override { seam::CapTimeoutsForTesting(0); }
};

TEST_P(LongestWait, EndsWithinItsBound)
{
    const auto [failure, subject] = GetParam();
    // What stands in for the failure, in this namespace only.
    std::optional<dravenlok::test::TargetHostAt> hosts;
    std::optional<dravenlok::test::SilentResolver> resolver;
    std::optional<FullListener> full;
    std::optional<LoopbackServer> server;
    switch (failure) {
    case Failure::Refused:
        break;  // nothing listens on the target's port
    case Failure::NoRoute:
        // An address of loopback's own range that the routing table
        // declares unreachable: connecting fails at once (EHOSTUNREACH).
        hosts.emplace("127.0.0.99");
        ASSERT_EQ(std::system("ip route add unreachable 127.0.0.99/32 table local"), 0);
        break;
    case Failure::PacketsDropped:
        full.emplace("127.0.0.1");
        ASSERT_TRUE(full->Ready());
        break;
    case Failure::SilentServer:
        server.emplace();
        server->SetDefault(RawReply("", Reply::After::Hang));
        break;
    case Failure::SilentResolver:
        // Ten seconds of retries, far longer than the bound.
        hosts.emplace("");
        resolver.emplace("timeout:5 attempts:2");
        ASSERT_TRUE(resolver->Ready());
        break;
    case Failure::DrippingServer:
        server.emplace();
        server->SetDefault(Dripped(RawReply("HTTP/1.1 200 OK\r\nX-Slow: " + std::string(2000, 'd'),
                                            Reply::After::Hang),
                                   std::chrono::milliseconds(kWaitCapMs * 2 / 3), 17));
        break;
    }
    if (hosts) {
        ASSERT_TRUE(hosts->Ready());
    }

    RecordingPresenter boxes;
    const auto bound = std::chrono::milliseconds(LongestWaitMs(failure, Capped(DefaultsOf(subject), kWaitCapMs)));
    const auto start = std::chrono::steady_clock::now();
    {
        const Watchdog watchdog(std::string(FailureName(failure)) + " against " + SubjectName(subject));
        switch (subject) {
        case Subject::DirectProbe:
            static_cast<void>(RunDirectProbe(kTargetHost, "", ""));
            break;
        case Subject::ClientProbe:
            RunClientProbe();
            break;
        case Subject::FrameworkProbe:
            static_cast<void>(
                dravenlok::framework_probe::GetWebFile("GetWebFile", kTargetHost, INTERNET_DEFAULT_HTTP_PORT, "/"));
            break;
        case Subject::ClientObject:
            break;
        }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LE(took, bound + kWaitSlack) << "bound " << bound.count() << " ms";
    EXPECT_FALSE(boxes.Texts().empty()) << "no report";
    if (failure == Failure::NoRoute) {
        EXPECT_EQ(std::system("ip route del unreachable 127.0.0.99/32 table local"), 0);
    }
}

std::string WaitCaseName(const ::testing::TestParamInfo<LongestWait::ParamType>& info)
{
    return std::string(FailureName(std::get<0>(info.param))) + "_" + SubjectName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Waits, LongestWait,
                         ::testing::Combine(::testing::ValuesIn(kFailures),
                                            ::testing::Values(Subject::DirectProbe, Subject::ClientProbe,
                                                              Subject::FrameworkProbe)),
                         WaitCaseName);

}  // namespace

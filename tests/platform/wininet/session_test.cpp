// What a session decides for its requests: the proxy it goes through (the
// environment's, the caller's, a PAC file's that hangs) and the connections it
// keeps for reuse.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/win32/waiting.h"
#include "platform/wininet/internal/settings.h"
#include "tests/platform/wininet/wininet_fixture.h"

namespace dravenlok::wininet::test {
namespace {

using dravenlok::testing::HttpReply;
using dravenlok::testing::LoopbackServer;
using dravenlok::testing::Reply;

Reply KeepAliveReply(const std::string& body, const char* version = "HTTP/1.1")
{
    Reply reply;
    reply.bytes = std::string(version) + " 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                  "\r\nConnection: keep-alive\r\n\r\n" + body;
    reply.after = Reply::After::KeepAlive;
    return reply;
}

class Proxy : public WininetTest {
protected:
    LoopbackServer m_origin;                      // 127.0.0.1:80, the target host
    LoopbackServer m_proxy{"127.0.0.2", 8080};   // records what a proxy would get
    void SetUp() override
    {
        WininetTest::SetUp();
        m_origin.SetDefault(HttpReply(200, "origin"));
        m_proxy.SetDefault(HttpReply(200, "proxied"));
        ::setenv("http_proxy", "http://127.0.0.2:8080", 1);
    }

    std::string Fetch(DWORD access)
    {
        Exchange e;
        e.session = Open("", access);
        e.connection = Connect(e.session.get());
        e.request = OpenRequest(e.connection.get(), "GET", "/page");
        EXPECT_EQ(Send(e.request.get()), 0u);
        return ReadAll(e.request.get());
    }
};

TEST_F(Proxy, SystemSettingsSendTheRequestThroughTheProxy)
{
    EXPECT_EQ(Fetch(INTERNET_OPEN_TYPE_PRECONFIG), "proxied");
    ASSERT_EQ(m_proxy.Requests().size(), 1u);
    const std::string request = m_proxy.LastRequest();
    EXPECT_EQ(request.substr(0, request.find("\r\n")),
              std::string("GET http://") + kTargetHost + "/page HTTP/1.1");
    EXPECT_EQ(m_origin.Connections(), 0);
}

TEST_F(Proxy, NoProxyAndDirectAccessGoStraightToTheServer)
{
    ::setenv("no_proxy", kTargetHost, 1);
    EXPECT_EQ(Fetch(INTERNET_OPEN_TYPE_PRECONFIG), "origin");
    ::unsetenv("no_proxy");
    ::setenv("NO_PROXY", ".dravenlok.test", 1);  // a domain covers its hosts
    EXPECT_EQ(Fetch(INTERNET_OPEN_TYPE_PRECONFIG), "origin");
    ::unsetenv("NO_PROXY");
    EXPECT_EQ(Fetch(INTERNET_OPEN_TYPE_DIRECT), "origin");
    EXPECT_EQ(m_proxy.Connections(), 0);
    EXPECT_EQ(m_origin.Requests().size(), 3u);
}

// A proxy's own error status is its answer, reported as such: the proxy was
// reached.
TEST_F(Proxy, ErrorStatusFromTheProxyIsAnAnswer)
{
    for (const int status : {407, 502, 504}) {
        m_proxy.Push(HttpReply(status, "from the proxy"));
        Exchange e;
        e.session = Open();
        e.connection = Connect(e.session.get());
        e.request = OpenRequest(e.connection.get());
        ASSERT_EQ(Send(e.request.get()), 0u) << status;
        DWORD code = 0;
        DWORD size = sizeof code;
        ASSERT_TRUE(HttpQueryInfoA(e.request.get(), HTTP_QUERY_FLAG_NUMBER | HTTP_QUERY_STATUS_CODE,
                                   &code, &size, nullptr));
        EXPECT_EQ(code, static_cast<DWORD>(status));
        EXPECT_EQ(ReadAll(e.request.get()), "from the proxy");
    }
    EXPECT_EQ(m_origin.Connections(), 0);
}

// A proxy that cannot be reached is reported as the proxy's failure, not as
// the target server's; with the target on the bypass list it is not used.
TEST_F(Proxy, NamedProxyThatIsDown)
{
    ::unsetenv("http_proxy");
    for (const char* bypass : {static_cast<const char*>(nullptr), kTargetHost}) {
        Handle session(InternetOpenA("", INTERNET_OPEN_TYPE_PROXY, "127.0.0.9:8080", bypass, 0));
        ASSERT_NE(session, nullptr);
        Handle connection = Connect(session.get());
        Handle request = OpenRequest(connection.get());
        if (bypass == nullptr) {
            EXPECT_EQ(Send(request.get()), ERROR_INTERNET_PROXY_SERVER_UNREACHABLE);
        } else {
            ASSERT_EQ(Send(request.get()), 0u);
            EXPECT_EQ(ReadAll(request.get()), "origin");
        }
    }
    EXPECT_EQ(m_origin.Requests().size(), 1u);
}

// A proxy that takes the request and then sends not a byte, closes or
// resets: the proxy does not answer, whatever became of the server.
TEST_F(Proxy, ProxyThatDoesNotAnswer)
{
    wininet::testing::CapTimeoutsForTesting(500);
    for (const Reply::After after : {Reply::After::Hang, Reply::After::Close, Reply::After::Reset}) {
        m_proxy.Push(dravenlok::testing::RawReply("", after));
        Handle session(InternetOpenA("", INTERNET_OPEN_TYPE_PROXY, "127.0.0.2:8080", nullptr, 0));
        ASSERT_NE(session, nullptr);
        Handle connection = Connect(session.get());
        Handle request = OpenRequest(connection.get());
        EXPECT_EQ(Send(request.get()), ERROR_INTERNET_PROXY_SERVER_UNREACHABLE)
            << static_cast<int>(after);
    }
    EXPECT_EQ(m_origin.Connections(), 0);
}

// A PAC file whose server takes the connection and never answers: libproxy
// has no time limit of its own, so each send waits at most the connect
// time-out and goes direct. The threads left waiting in libproxy are
// bounded, and they end once the server lets go.
TEST_F(WininetTest, HangingPacFileIsBounded)
{
    LoopbackServer origin;
    origin.SetDefault(HttpReply(200, "origin"));
    {
        // libproxy's modules loaded first (the process's first question), so
        // each session's question below starts within its wait.
        Exchange warmUp = Prepare();
        ASSERT_EQ(Send(warmUp.request.get()), 0u);
    }
    auto pac = std::make_unique<LoopbackServer>("127.0.0.3", 8081);
    pac->SetDefault(dravenlok::testing::RawReply("", Reply::After::Hang));
    m_desktop.Gnome(dravenlok::testing::DesktopProxy::Automatic("http://127.0.0.3:8081/proxy.pac"));
    wininet::testing::CapTimeoutsForTesting(1000);
    for (std::size_t i = 0; i < kMaxProxyQueryThreads + 2; ++i) {
        Exchange exchange = Prepare();
        ASSERT_EQ(Send(exchange.request.get()), 0u);
        EXPECT_EQ(ReadAll(exchange.request.get()), "origin");
    }
    EXPECT_EQ(wininet::testing::ProxyQueryThreads(), kMaxProxyQueryThreads);
    EXPECT_EQ(pac->Connections(), static_cast<int>(kMaxProxyQueryThreads));
    pac.reset();
    for (int i = 0; i < 2000 && wininet::testing::ProxyQueryThreads() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(wininet::testing::ProxyQueryThreads(), 0u);
}

// The wait for a PAC file lends the user interface its turns like any wait
// on the network, and the user can cancel it there.
TEST_F(WininetTest, WaitForTheSystemsProxiesCanBeCancelled)
{
    LoopbackServer origin;
    origin.SetDefault(HttpReply(200, "origin"));
    auto pac = std::make_unique<LoopbackServer>("127.0.0.3", 8081);
    pac->SetDefault(dravenlok::testing::RawReply("", Reply::After::Hang));
    m_desktop.Gnome(dravenlok::testing::DesktopProxy::Automatic("http://127.0.0.3:8081/proxy.pac"));
    static int turns = 0;
    turns = 0;
    const auto previous = waiting::SetTurnFunction([](waiting::Phase phase) noexcept {
        if (phase != waiting::Phase::Turn) {
            return waiting::Answer::Continue;
        }
        return ++turns >= 3 ? waiting::Answer::Cancel : waiting::Answer::Continue;
    });
    {
        Exchange exchange = Prepare();
        EXPECT_EQ(Send(exchange.request.get()), ERROR_INTERNET_OPERATION_CANCELLED);
    }
    waiting::SetTurnFunction(previous);
    EXPECT_EQ(turns, 3);
    EXPECT_EQ(origin.Connections(), 0);
    pac.reset();  // lets the question left in libproxy end
}

TEST_F(Proxy, NamedProxyAndItsBypassList)
{
    ::unsetenv("http_proxy");
    Handle session(InternetOpenA("", INTERNET_OPEN_TYPE_PROXY, "ftp=127.0.0.9:21 http=127.0.0.2:8080",
                                 "other.test;<local>", 0));
    ASSERT_NE(session, nullptr);
    Handle connection = Connect(session.get());
    Handle request = OpenRequest(connection.get());
    ASSERT_EQ(Send(request.get()), 0u);
    EXPECT_EQ(ReadAll(request.get()), "proxied");
}

class ConnectionReuse : public WininetTest {
protected:
    // Sends `count` GETs in one session and reads each to its end.
    static void RunRequests(int count, const char* version, DWORD flags)
    {
        Handle session = Open();
        Handle connection = Connect(session.get());
        for (int i = 0; i < count; ++i) {
            Handle request = OpenRequest(connection.get(), "GET", "/", version, nullptr, flags);
            ASSERT_EQ(Send(request.get()), 0u);
            EXPECT_EQ(ReadAll(request.get()), "kept");
        }
    }
};

TEST_F(ConnectionReuse, RequestsOfASessionShareItsConnection)
{
    LoopbackServer server;
    server.SetDefault(KeepAliveReply("kept"));
    RunRequests(3, nullptr, INTERNET_FLAG_EXISTING_CONNECT);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(server.Requests().size(), 3u);
}

// HTTP/1.0 with KEEP_CONNECTION asks for keep-alive; a server that grants
// it keeps serving the session on one connection.
TEST_F(ConnectionReuse, Http10KeepAlive)
{
    LoopbackServer server;
    server.SetDefault(KeepAliveReply("kept", "HTTP/1.0"));
    RunRequests(2, "HTTP/1.0", INTERNET_FLAG_KEEP_CONNECTION);
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(ConnectionReuse, SessionsNeverShare)
{
    LoopbackServer server;
    server.SetDefault(KeepAliveReply("kept"));
    RunRequests(1, nullptr, 0);
    RunRequests(1, nullptr, 0);
    EXPECT_EQ(server.Connections(), 2);
}

// A request closed before its body was read leaves no half-read connection
// behind: the next request of the session gets a clean one.
TEST_F(ConnectionReuse, HalfReadConnectionIsNotReused)
{
    LoopbackServer server;
    const std::string big(200 * 1024, 'b');
    server.Push(KeepAliveReply(big));
    server.SetDefault(KeepAliveReply("kept"));
    Handle session = Open();
    Handle connection = Connect(session.get());
    {
        Handle first = OpenRequest(connection.get());
        ASSERT_EQ(Send(first.get()), 0u);
        char buffer[100];
        DWORD read = 0;
        ASSERT_TRUE(InternetReadFile(first.get(), buffer, sizeof buffer, &read));
    }
    Handle second = OpenRequest(connection.get());
    ASSERT_EQ(Send(second.get()), 0u);
    EXPECT_EQ(ReadAll(second.get()), "kept");
    EXPECT_EQ(server.Connections(), 2);
}

}  // namespace
}  // namespace dravenlok::wininet::test

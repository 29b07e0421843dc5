// The system's proxy settings, as each of the three probes meets them: GNOME's
// settings (manual, and automatic with a PAC file served from loopback), the
// environment, a proxy that is down, a PAC file that cannot be had and one
// that is no script. The proxy is a real tinyproxy in the test's own network
// namespace; the origin is the loopback server as the target host. GNOME
// runs without a desktop (tests/support/desktop_proxy.h).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <tuple>

#include "app/probe_dlg.h"
#include "http_client/client_probe.h"
#include "platform/win32/win32.h"
#include "platform/wininet/testing.h"
#include "target_host.h"
#include "tests/support/desktop_proxy.h"
#include "tests/support/loopback_server.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/tinyproxy.h"

namespace {

using dravenlok::testing::DesktopProxy;
using dravenlok::testing::HeaderValue;
using dravenlok::testing::HttpReply;
using dravenlok::testing::LoopbackServer;
using dravenlok::testing::RecordingPresenter;
using dravenlok::testing::Reply;
using dravenlok::testing::Tinyproxy;
namespace seam = dravenlok::wininet::testing;
using namespace std::chrono_literals;

constexpr char kBody[] = "hello from the origin";
constexpr char kProxyDown[] = "127.0.0.9:8888";  // nothing listens there
constexpr char kPacAddress[] = "127.0.0.3";
constexpr std::uint16_t kPacPort = 8081;

// How the system names the way out.
enum class Setting {
    GnomeManual,      // GNOME: mode 'manual', HTTP proxy tinyproxy
    GnomeAutoPac,     // GNOME: mode 'auto', a PAC file naming a dead proxy, then tinyproxy
    Environment,      // http_proxy, no desktop
    EnvironmentUpper, // HTTP_PROXY, no desktop
    ProxyDown,        // GNOME: mode 'manual', a proxy that is not there
    EnvironmentDown,  // http_proxy naming a proxy that is not there
    PacUnfetchable,   // GNOME: mode 'auto', nothing serves the PAC file
    PacBroken,        // GNOME: mode 'auto', the PAC file is no script at all
};

enum class Probe { Direct, Client, Framework };

struct Outcome {
    bool throughProxy = false;  // else straight to the origin
    bool proxyUnreachable = false;  // else the body is shown
};

Outcome Expected(Setting setting)
{
    switch (setting) {
    case Setting::GnomeManual:
    case Setting::GnomeAutoPac:
    case Setting::Environment:
    case Setting::EnvironmentUpper:
        return {true, false};
    case Setting::ProxyDown:
    case Setting::EnvironmentDown:
        return {false, true};
    case Setting::PacUnfetchable:
        return {false, false};  // libproxy answers "direct://"
    case Setting::PacBroken:
        return {false, false};  // libproxy answers nothing: taken as direct
    }
    return {};
}

const char* Name(Setting setting)
{
    switch (setting) {
    case Setting::GnomeManual: return "GnomeManual";
    case Setting::GnomeAutoPac: return "GnomeAutoPac";
    case Setting::Environment: return "Environment";
    case Setting::EnvironmentUpper: return "EnvironmentUpper";
    case Setting::ProxyDown: return "ProxyDown";
    case Setting::EnvironmentDown: return "EnvironmentDown";
    case Setting::PacUnfetchable: return "PacUnfetchable";
    case Setting::PacBroken: return "PacBroken";
    }
    return "";
}

const char* Name(Probe probe)
{
    switch (probe) {
    case Probe::Direct: return "DirectProbe";
    case Probe::Client: return "ClientProbe";
    case Probe::Framework: return "FrameworkProbe";
    }
    return "";
}

class SystemProxyTest : public ::testing::TestWithParam<std::tuple<Setting, Probe>> {
protected:
    // Long enough for libproxy to fetch and run a PAC script under valgrind;
    // no case here waits for a time-out.
    void SetUp() override { seam::CapTimeoutsForTesting(30000); }
    void TearDown() override { seam::CapTimeoutsForTesting(0); }

    static std::string PacUrl()
    {
        return "http://" + std::string(kPacAddress) + ":" + std::to_string(kPacPort) + "/proxy.pac";
    }

    DesktopProxy m_desktop;
};

TEST_P(SystemProxyTest, ProbeTakesTheWayTheSystemNames)
{
    const auto [setting, probe] = GetParam();
    const Outcome expected = Expected(setting);

    LoopbackServer origin;  // 127.0.0.1:80, the target host
    origin.SetDefault(HttpReply(200, kBody));
    Tinyproxy proxy;
    std::optional<LoopbackServer> pacServer;

    switch (setting) {
    case Setting::GnomeManual:
        m_desktop.Gnome(DesktopProxy::Manual("127.0.0.5", 8888));
        break;
    case Setting::GnomeAutoPac: {
        pacServer.emplace(kPacAddress, kPacPort);
        const std::string script =
            "function FindProxyForURL(url, host) {\n"
            "  if (host == \"" + std::string(kTargetHost) + "\")\n"
            "    return \"PROXY " + kProxyDown + "; PROXY 127.0.0.5:8888; DIRECT\";\n"
            "  return \"DIRECT\";\n"
            "}\n";
        pacServer->SetDefault(
            HttpReply(200, script, {"Content-Type: application/x-ns-proxy-autoconfig"}));
        m_desktop.Gnome(DesktopProxy::Automatic(PacUrl()));
        break;
    }
    case Setting::Environment:
        ::setenv("http_proxy", proxy.Url().c_str(), 1);
        break;
    case Setting::EnvironmentUpper:
        ::setenv("HTTP_PROXY", proxy.Url().c_str(), 1);
        break;
    case Setting::ProxyDown:
        m_desktop.Gnome(DesktopProxy::Manual("127.0.0.9", 8888));
        break;
    case Setting::EnvironmentDown:
        ::setenv("http_proxy", (std::string("http://") + kProxyDown).c_str(), 1);
        break;
    case Setting::PacUnfetchable:
        m_desktop.Gnome(DesktopProxy::Automatic(PacUrl()));
        break;
    case Setting::PacBroken:
        pacServer.emplace(kPacAddress, kPacPort);
        pacServer->SetDefault(HttpReply(200, "this is not a script {{{",
                                        {"Content-Type: application/x-ns-proxy-autoconfig"}));
        m_desktop.Gnome(DesktopProxy::Automatic(PacUrl()));
        break;
    }

    RecordingPresenter boxes;
    CProbeDlg dialog;
    switch (probe) {
    case Probe::Direct:
        dialog.GetURL(kTargetHost, "", "");
        break;
    case Probe::Client:
        RunClientProbe();
        break;
    case Probe::Framework:
        dialog.GetWebFile("GetWebFile", kTargetHost, INTERNET_DEFAULT_HTTP_PORT, "/");
        break;
    }

    ASSERT_EQ(boxes.Texts().size(), 1u);
    const std::string box = boxes.Texts().front();
    if (expected.proxyUnreachable) {
        EXPECT_NE(box.find("The proxy server could not be reached."), std::string::npos) << box;
        if (probe == Probe::Direct) {
            EXPECT_NE(box.find("(12165)"), std::string::npos) << box;
        }
        EXPECT_EQ(origin.Connections(), 0);
    } else {
        EXPECT_EQ(box, kBody);
        ASSERT_EQ(origin.Requests().size(), 1u);
        const std::string via = HeaderValue(origin.LastRequest(), "Via");
        if (expected.throughProxy) {
            EXPECT_NE(via.find("tinyproxy"), std::string::npos) << origin.LastRequest();
            EXPECT_NE(proxy.Log().find(std::string("http://") + kTargetHost + "/"),
                      std::string::npos)
                << proxy.Log();
        } else {
            EXPECT_EQ(via, "") << origin.LastRequest();
        }
    }
    if (pacServer) {
        EXPECT_GE(pacServer->Requests().size(), 1u);
    }
    EXPECT_EQ(seam::OpenHandleCount(), 0u);
}

std::string CaseName(const ::testing::TestParamInfo<SystemProxyTest::ParamType>& info)
{
    return std::string(Name(std::get<0>(info.param))) + "_" + Name(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SystemProxyTest,
    ::testing::Combine(::testing::Values(Setting::GnomeManual, Setting::GnomeAutoPac,
                                         Setting::Environment, Setting::EnvironmentUpper,
                                         Setting::ProxyDown, Setting::EnvironmentDown,
                                         Setting::PacUnfetchable, Setting::PacBroken),
                       ::testing::Values(Probe::Direct, Probe::Client, Probe::Framework)),
    CaseName);

}  // namespace

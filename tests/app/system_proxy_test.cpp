// The system's proxy settings, as each of the three probes meets them: GNOME's
// settings (manual, and automatic with a PAC file served from loopback), the
// environment, a proxy that is down and a PAC file that cannot be had. The
// proxy is a real tinyproxy in the test's own network namespace; the origin
// is the loopback server as the target host. GNOME runs without a desktop:
// a temporary HOME whose GSettings key file holds org.gnome.system.proxy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/probe_dlg.h"
#include "http_client/client_probe.h"
#include "platform/win32/win32.h"
#include "platform/wininet/testing.h"
#include "target_host.h"
#include "tests/support/loopback_server.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/tinyproxy.h"

namespace {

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

// Every variable through which libproxy or curl could find a proxy or a
// desktop; each test starts without them and puts back what was there.
constexpr const char* kVariables[] = {
    "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
    "no_proxy", "NO_PROXY", "HOME", "XDG_CONFIG_HOME", "GSETTINGS_BACKEND", "XDG_CURRENT_DESKTOP",
    "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION"};

class SystemProxyTest : public ::testing::TestWithParam<std::tuple<Setting, Probe>> {
protected:
    void SetUp() override
    {
        for (const char* name : kVariables) {
            if (const char* value = std::getenv(name)) {
                m_saved.emplace_back(name, value);
            }
            ::unsetenv(name);
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dravenlok-home-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_home = pattern;
        seam::CapTimeoutsForTesting(2000);
    }

    void TearDown() override
    {
        seam::CapTimeoutsForTesting(0);
        for (const char* name : kVariables) {
            ::unsetenv(name);
        }
        for (const auto& [name, value] : m_saved) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

    // GNOME without a desktop: GSettings' key-file back end under a
    // temporary HOME. libproxy 0.4 takes the desktop from DESKTOP_SESSION
    // (XDG_CURRENT_DESKTOP alone does not make it read GNOME's settings).
    // GNOME's default ignore-hosts holds 127.0.0.0/8 and localhost, so it
    // is set empty.
    void Gnome(const std::string& proxyKeys)
    {
        const auto folder = m_home / ".config" / "glib-2.0" / "settings";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "keyfile") << "[system/proxy]\n"
                                          << "ignore-hosts=@as []\n"
                                          << proxyKeys;
        ::setenv("HOME", m_home.c_str(), 1);
        ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
        ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
        ::setenv("DESKTOP_SESSION", "gnome", 1);
    }

    static std::string Manual(const std::string& host, const std::string& port)
    {
        return "mode='manual'\n\n[system/proxy/http]\nhost='" + host + "'\nport=" + port + "\n";
    }

    static std::string Automatic()
    {
        return "mode='auto'\nautoconfig-url='http://" + std::string(kPacAddress) + ":" +
               std::to_string(kPacPort) + "/proxy.pac'\n";
    }

    std::filesystem::path m_home;

private:
    std::vector<std::pair<std::string, std::string>> m_saved;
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
        Gnome(Manual("127.0.0.5", "8888"));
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
        Gnome(Automatic());
        break;
    }
    case Setting::Environment:
        ::setenv("http_proxy", proxy.Url().c_str(), 1);
        break;
    case Setting::EnvironmentUpper:
        ::setenv("HTTP_PROXY", proxy.Url().c_str(), 1);
        break;
    case Setting::ProxyDown:
        Gnome(Manual("127.0.0.9", "8888"));
        break;
    case Setting::EnvironmentDown:
        ::setenv("http_proxy", (std::string("http://") + kProxyDown).c_str(), 1);
        break;
    case Setting::PacUnfetchable:
        Gnome(Automatic());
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
                                         Setting::PacUnfetchable),
                       ::testing::Values(Probe::Direct, Probe::Client, Probe::Framework)),
    CaseName);

}  // namespace

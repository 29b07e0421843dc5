#include "tests/support/desktop_proxy.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace dravenlok::testing {
namespace {

constexpr const char* kVariables[] = {
    "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
    "no_proxy", "NO_PROXY", "HOME", "XDG_CONFIG_HOME", "GSETTINGS_BACKEND", "XDG_CURRENT_DESKTOP",
    "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION"};

}  // namespace

DesktopProxy::DesktopProxy()
{
    for (const char* name : kVariables) {
        if (const char* value = std::getenv(name)) {
            m_saved.emplace_back(name, value);
        }
        ::unsetenv(name);
    }
}

DesktopProxy::~DesktopProxy()
{
    for (const char* name : kVariables) {
        ::unsetenv(name);
    }
    for (const auto& [name, value] : m_saved) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    if (!m_home.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }
}

void DesktopProxy::Gnome(const std::string& keys)
{
    if (m_home.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dravenlok-home-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary HOME");
        }
        m_home = pattern;
    }
    const auto folder = m_home / ".config" / "glib-2.0" / "settings";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "keyfile") << "[system/proxy]\nignore-hosts=@as []\n" << keys;
    ::setenv("HOME", m_home.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    ::setenv("DESKTOP_SESSION", "gnome", 1);
}

std::string DesktopProxy::Manual(const std::string& host, std::uint16_t port)
{
    return "mode='manual'\n\n[system/proxy/http]\nhost='" + host + "'\nport=" + std::to_string(port) +
           "\n";
}

std::string DesktopProxy::Automatic(const std::string& pacUrl)
{
    return "mode='auto'\nautoconfig-url='" + pacUrl + "'\n";
}

}  // namespace dravenlok::testing

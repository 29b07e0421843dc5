// The proxy settings of a desktop for one test: every variable through which
// libproxy or curl could find a proxy or a desktop is cleared for the
// object's lifetime (and put back after), and Gnome() sets up GNOME's
// settings without a desktop: GSettings' key-file back end under a
// temporary HOME, holding the keys of org.gnome.system.proxy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace dravenlok::testing {

class DesktopProxy {
public:
    DesktopProxy();
    ~DesktopProxy();
    DesktopProxy(const DesktopProxy&) = delete;
    DesktopProxy& operator=(const DesktopProxy&) = delete;

    // GNOME with these keys of [system/proxy] and its sub-schemas (key-file
    // text after the group line); ignore-hosts is set empty, as GNOME's
    // default holds 127.0.0.0/8 and localhost. libproxy 0.4 takes the
    // desktop from DESKTOP_SESSION: XDG_CURRENT_DESKTOP alone does not make
    // it read GNOME's settings.
    void Gnome(const std::string& keys);

    // Key-file text for mode 'manual' with an HTTP proxy, and for mode
    // 'auto' with a PAC file at `pacUrl`.
    [[nodiscard]] static std::string Manual(const std::string& host, std::uint16_t port);
    [[nodiscard]] static std::string Automatic(const std::string& pacUrl);

private:
    std::vector<std::pair<std::string, std::string>> m_saved;
    std::filesystem::path m_home;
};

}  // namespace dravenlok::testing

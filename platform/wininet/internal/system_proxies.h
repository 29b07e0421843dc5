// The proxies the system names for a URL: what libproxy answers, which is
// what the desktop's other programs use (the desktop's settings, a PAC script
// named there or found by WPAD, else http_proxy / no_proxy). libproxy stays
// inside system_proxies.cpp.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dravenlok::wininet {

// One per session. libproxy's factory and the thread that asks it are made
// on the first question and go with the session.
class SystemProxies {
public:
    SystemProxies() = default;
    ~SystemProxies();
    SystemProxies(const SystemProxies&) = delete;
    SystemProxies& operator=(const SystemProxies&) = delete;

    // libproxy's answer for `url`, in its order: "direct://",
    // "http://host:port", "socks5://host:port", ... An answer that does not
    // come within `limit` (a PAC file or WPAD that hangs) counts as
    // "direct://", as libproxy itself answers when the script cannot be had.
    // The wait lends the user interface its turns; nothing when the user
    // cancelled it.
    [[nodiscard]] std::optional<std::vector<std::string>> For(const std::string& url,
                                                              std::chrono::milliseconds limit);

private:
    struct Worker;
    std::mutex m_mutex;
    std::shared_ptr<Worker> m_worker;
};

}  // namespace dravenlok::wininet

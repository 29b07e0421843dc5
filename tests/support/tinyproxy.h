// A real HTTP proxy for tests: Debian's tinyproxy, started in the test's own
// private network namespace on a loopback address, with its configuration
// and log in a temporary folder of its own. It adds a Via line to what it
// passes on and names every request in its log.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace dravenlok::testing {

class Tinyproxy {
public:
    // Starts it and waits until it takes connections; throws
    // std::runtime_error when it cannot be started.
    explicit Tinyproxy(std::string address = "127.0.0.5", std::uint16_t port = 8888);
    ~Tinyproxy();  // stops it and removes its folder
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    [[nodiscard]] std::string Url() const;  // "http://address:port"
    [[nodiscard]] std::string Log() const;  // the log so far

private:
    std::string m_address;
    std::uint16_t m_port;
    std::filesystem::path m_folder;
    pid_t m_pid = -1;
};

}  // namespace dravenlok::testing

// A name server that takes every query and never answers, for the test's own
// network namespace: a UDP socket on 127.0.0.1:53 and, bind-mounted over
// /etc/resolv.conf while it lives, a resolver configuration that points at it
// with long retries. The C library notices the changed file at its next
// lookup, so names outside the hosts file then hang for the whole schedule.
#pragma once

#include <string>

namespace dravenlok::test {

class SilentResolver {
public:
    // `options`: the resolv.conf options line, e.g. "timeout:30 attempts:3".
    explicit SilentResolver(const std::string& options = "timeout:30 attempts:3");
    ~SilentResolver();
    SilentResolver(const SilentResolver&) = delete;
    SilentResolver& operator=(const SilentResolver&) = delete;

    // The socket is bound and the configuration mounted.
    [[nodiscard]] bool Ready() const noexcept { return m_ready; }

private:
    int m_socket = -1;
    std::string m_file;
    bool m_mounted = false;
    bool m_ready = false;
};

// A name the hosts file does not hold, under the reserved test domain
// (RFC 6761): only the name server could answer it.
inline constexpr const char* kUnlistedHost = "unlisted.dravenlok.test";

}  // namespace dravenlok::test

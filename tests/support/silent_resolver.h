// Name service of the test's own network namespace, changed for a while:
// files bind-mounted over /etc/resolv.conf and /etc/hosts (the C library
// notices a changed file at its next lookup) and taken away again.
#pragma once

#include <string>

namespace dravenlok::test {

// A name server that takes every query and never answers: a UDP socket on
// 127.0.0.1:53 and a resolver configuration that points at it with long
// retries, so names outside the hosts file hang for the whole schedule.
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

// /etc/hosts with localhost and, when `address` is not empty, the test
// target host at `address` (empty: the target host is not listed).
class TargetHostAt {
public:
    explicit TargetHostAt(const std::string& address);
    ~TargetHostAt();
    TargetHostAt(const TargetHostAt&) = delete;
    TargetHostAt& operator=(const TargetHostAt&) = delete;

    [[nodiscard]] bool Ready() const noexcept { return m_mounted; }

private:
    std::string m_file;
    bool m_mounted = false;
};

// A name the hosts file does not hold, under the reserved test domain
// (RFC 6761): only the name server could answer it.
inline constexpr const char* kUnlistedHost = "unlisted.dravenlok.test";

}  // namespace dravenlok::test

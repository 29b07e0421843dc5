#include "tests/support/silent_resolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "target_host.h"

namespace dravenlok::test {

namespace {

// Writes `text` to a new temporary file and mounts it over `target`;
// answers the file's name, empty when that failed.
std::string MountOver(const char* target, const std::string& text, bool& mounted)
{
    char name[] = "/tmp/dravenlok-etc-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    std::ofstream(name) << text;
    mounted = ::mount(name, target, "none", MS_BIND, nullptr) == 0;
    return name;
}

void Unmount(const char* target, const std::string& file, bool mounted)
{
    if (mounted) {
        ::umount2(target, MNT_DETACH);
    }
    if (!file.empty()) {
        ::unlink(file.c_str());
    }
}

}  // namespace

TargetHostAt::TargetHostAt(const std::string& address)
{
    std::string text = "127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n";
    if (!address.empty()) {
        text += address + "\t" + kTargetHost + "\n";
    }
    m_file = MountOver("/etc/hosts", text, m_mounted);
}

TargetHostAt::~TargetHostAt()
{
    Unmount("/etc/hosts", m_file, m_mounted);
}

SilentResolver::SilentResolver(const std::string& options)
{
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(53);
    ::inet_pton(AF_INET, "127.0.0.1", &where.sin_addr);
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        return;
    }
    // Queries pile up unread in the socket's buffer; none is ever answered.
    m_file = MountOver("/etc/resolv.conf", "nameserver 127.0.0.1\noptions " + options + "\n", m_mounted);
    m_ready = m_mounted;
}

SilentResolver::~SilentResolver()
{
    Unmount("/etc/resolv.conf", m_file, m_mounted);
    if (m_socket >= 0 && m_ready) {
        // Lookups still waiting for an answer are refused (RCODE 5, RFC 1035
        // §4.1.1), so the C library gives up now rather than at the
        // end of its schedule; queries its retries send meanwhile are
        // refused too, and later ones meet the closed port.
        using Clock = std::chrono::steady_clock;
        const auto until = Clock::now() + std::chrono::milliseconds(300);
        while (Clock::now() < until) {
            pollfd wait{m_socket, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) {
                continue;
            }
            unsigned char query[512];
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            const ssize_t length = ::recvfrom(m_socket, query, sizeof query, MSG_DONTWAIT,
                                              reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (length < 12) {
                continue;  // not even a header
            }
            query[2] |= 0x80;                                           // a response
            query[3] = static_cast<unsigned char>((query[3] & 0x70) | 5);  // REFUSED
            ::sendto(m_socket, query, static_cast<std::size_t>(length), 0,
                     reinterpret_cast<const sockaddr*>(&from), fromLength);
        }
    }
    if (m_socket >= 0) {
        ::close(m_socket);
    }
}

}  // namespace dravenlok::test

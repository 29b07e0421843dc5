#include "tests/support/silent_resolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace dravenlok::test {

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
    char name[] = "/tmp/dravenlok-resolv-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) {
        return;
    }
    ::close(fd);
    m_file = name;
    std::ofstream(m_file) << "nameserver 127.0.0.1\noptions " << options << "\n";
    m_mounted = ::mount(m_file.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    m_ready = m_mounted;
}

SilentResolver::~SilentResolver()
{
    if (m_mounted) {
        ::umount2("/etc/resolv.conf", MNT_DETACH);
    }
    if (!m_file.empty()) {
        ::unlink(m_file.c_str());
    }
    if (m_socket >= 0) {
        ::close(m_socket);
    }
}

}  // namespace dravenlok::test

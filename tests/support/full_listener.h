// A listener on port 80 whose accept queue is full: the kernel drops further
// SYNs, so connecting to it neither succeeds nor is refused, it times out.
// The stand-in for a host that swallows packets, on loopback.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dravenlok::testing {

class FullListener {
public:
    explicit FullListener(const char* address)
    {
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(80);
        ::inet_pton(AF_INET, address, &where.sin_addr);
        const auto* at = reinterpret_cast<const sockaddr*>(&where);
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        // Connections of earlier cases to the same port may linger in TIME_WAIT.
        const int reuse = 1;
        m_ready = m_listener >= 0 && m_filler >= 0 &&
                  ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0 &&
                  ::bind(m_listener, at, sizeof where) == 0 &&
                  ::listen(m_listener, 0) == 0 && ::connect(m_filler, at, sizeof where) == 0;
    }
    ~FullListener()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    [[nodiscard]] bool Ready() const { return m_ready; }

private:
    int m_listener = -1;
    int m_filler = -1;
    bool m_ready = false;
};

}  // namespace dravenlok::testing

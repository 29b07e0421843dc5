#include "platform/wininet/internal/network_check.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>

#include "platform/wininet/internal/exhaustion.h"

namespace dravenlok::wininet {
namespace {

// A socket descriptor closed with its scope.
class ScopedSocket {
public:
    explicit ScopedSocket(int fd) noexcept : m_fd(fd) {}
    ~ScopedSocket()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    ScopedSocket(const ScopedSocket&) = delete;
    ScopedSocket& operator=(const ScopedSocket&) = delete;
    [[nodiscard]] int Get() const noexcept { return m_fd; }

private:
    int m_fd;
};

struct InterfaceListFreer {
    void operator()(ifaddrs* list) const noexcept { freeifaddrs(list); }
};
// The list getifaddrs hands out.
using InterfaceList = std::unique_ptr<ifaddrs, InterfaceListFreer>;

// Whether an interface with an IPv4 address is up; errno set when the
// question could not be asked.
bool AnyIpv4InterfaceUp()
{
    errno = 0;
    const ScopedSocket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int probe = socket.Get();
    if (probe < 0) {
        return false;
    }
    std::array<ifreq, 32> entries{};
    ifconf list{};
    list.ifc_len = static_cast<int>(sizeof entries);
    list.ifc_req = entries.data();
    bool up = false;
    if (::ioctl(probe, SIOCGIFCONF, &list) == 0) {
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(list.ifc_len) / sizeof(ifreq), entries.size());
        for (std::size_t i = 0; i < count && !up; ++i) {
            ifreq flags = entries[i];
            up = ::ioctl(probe, SIOCGIFFLAGS, &flags) == 0 && (flags.ifr_flags & IFF_UP) != 0;
        }
    }
    return up;
}

}  // namespace

DWORD CheckNetworkUp()
{
    // Connected means: some network interface, loopback included, is up.
    // Asked first of the interfaces with an IPv4 address, with two ioctls
    // (SIOCGIFCONF, SIOCGIFFLAGS); only when none of them is up does the
    // full list (a netlink dump, three times the cost) decide.
    bool up = AnyIpv4InterfaceUp();
    // Out of descriptors (or memory) the interfaces cannot be asked at all:
    // that is not "disconnected".
    std::optional<DWORD> exhausted = up ? std::nullopt : ExhaustionFromErrno(errno);
    if (!up && !exhausted) {
        ifaddrs* raw = nullptr;
        if (getifaddrs(&raw) != 0) {
            exhausted = ExhaustionFromErrno(errno);
        }
        const InterfaceList list(raw);
        for (const ifaddrs* entry = list.get(); entry != nullptr && !up; entry = entry->ifa_next) {
            up = (entry->ifa_flags & IFF_UP) != 0;
        }
    }
    if (up) {
        return ERROR_SUCCESS;
    }
    return exhausted ? *exhausted : ERROR_INTERNET_DISCONNECTED;
}

}  // namespace dravenlok::wininet

#include "platform/wininet/internal/exhaustion.h"

#include <pthread.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>

namespace dravenlok::wininet {

namespace {

void* Nothing(void*)
{
    return nullptr;
}

struct Reserve {
    std::mutex lock;
    std::array<int, kReservedDescriptors> descriptors{};
    bool held = false;

    Reserve() noexcept { descriptors.fill(-1); }

    void CloseAll() noexcept
    {
        for (int& fd : descriptors) {
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        }
        held = false;
    }
};

Reserve& TheReserve() noexcept
{
    static Reserve* reserve = new Reserve;  // lives to the end, past static destruction
    return *reserve;
}

}  // namespace

std::optional<DWORD> ExhaustionFromErrno(int error) noexcept
{
    switch (error) {
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
    case ENOBUFS:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return std::nullopt;
    }
}

std::optional<DWORD> MissingAttemptDescriptors() noexcept
{
    // curl's resolver thread signals through a socket pair; the lookup on
    // it opens a file or a socket of its own (the hosts file, the name
    // server), and the connection is one more socket: all at the same time.
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return ExhaustionFromErrno(errno);
    }
    const int lookup = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int lookupError = errno;
    const int connection = lookup >= 0 ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    const int connectionError = errno;
    for (const int fd : {pair[0], pair[1], lookup, connection}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (lookup < 0) {
        return ExhaustionFromErrno(lookupError);
    }
    if (connection < 0) {
        return ExhaustionFromErrno(connectionError);
    }
    return std::nullopt;
}

std::optional<DWORD> MissingAttemptResource() noexcept
{
    if (const auto missing = MissingAttemptDescriptors()) {
        return missing;
    }
    pthread_t thread{};
    if (const int error = ::pthread_create(&thread, nullptr, &Nothing, nullptr); error != 0) {
        return error == EAGAIN ? std::optional<DWORD>(ERROR_NOT_ENOUGH_MEMORY) : ExhaustionFromErrno(error);
    }
    ::pthread_join(thread, nullptr);
    return std::nullopt;
}

bool HoldReserve() noexcept
{
    Reserve& reserve = TheReserve();
    const std::lock_guard guard(reserve.lock);
    if (reserve.held) {
        return true;
    }
    for (int& fd : reserve.descriptors) {
        fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            reserve.CloseAll();  // not all: what was taken goes back at once
            return false;
        }
    }
    reserve.held = true;
    return true;
}

void ReleaseReserve() noexcept
{
    Reserve& reserve = TheReserve();
    const std::lock_guard guard(reserve.lock);
    reserve.CloseAll();
}

}  // namespace dravenlok::wininet

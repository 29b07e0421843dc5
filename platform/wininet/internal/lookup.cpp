#include "platform/wininet/internal/lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/win32/ascii.h"
#include "platform/wininet/internal/exhaustion.h"
#include "platform/wininet/internal/settings.h"
#include "platform/wininet/testing.h"

namespace dravenlok::wininet {
namespace {

using Clock = std::chrono::steady_clock;

// One lookup in flight, shared by its thread and every attempt waiting for it.
struct Lookup {
    std::string host;
    bool done = false;
    LookupResult result;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable ended;  // some lookup is done
    std::map<std::string, std::shared_ptr<Lookup>> inFlight;  // by lower-case name
};

Registry& TheRegistry() noexcept
{
    // Lives to the end, past static destruction: a lookup thread left
    // running may still publish its answer while the process exits.
    static Registry* registry = new Registry;
    return *registry;
}

std::atomic<std::size_t> g_lookupThreads{0};

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const noexcept { ::freeaddrinfo(list); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// getaddrinfo's failure as the layer's code: out of memory or descriptors is
// the process's own failure, anything else a name that did not resolve.
DWORD CodeOf(int status, int error) noexcept
{
    switch (status) {
    case EAI_MEMORY:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EAI_SYSTEM:
        return ExhaustionFromErrno(error).value_or(ERROR_INTERNET_NAME_NOT_RESOLVED);
    default:
        // EAI_NONAME, EAI_NODATA, EAI_FAIL, EAI_AGAIN and the rest.
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    }
}

LookupResult Resolve(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address
    addrinfo* raw = nullptr;
    errno = 0;
    const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &raw);
    const int error = errno;
    const AddrInfoPtr list(raw);
    LookupResult result;
    if (status != 0) {
        result.error = CodeOf(status, error);
        return result;
    }
    for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = nullptr;
        if (entry->ai_family == AF_INET) {
            address = &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
        } else if (entry->ai_family == AF_INET6) {
            address = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
        }
        if (address == nullptr ||
            ::inet_ntop(entry->ai_family, address, text, sizeof text) == nullptr) {
            continue;
        }
        if (std::find(result.addresses.begin(), result.addresses.end(), text) ==
            result.addresses.end()) {
            result.addresses.emplace_back(text);
        }
    }
    if (result.addresses.empty()) {
        result.error = ERROR_INTERNET_NAME_NOT_RESOLVED;
    }
    return result;
}

// The lookup's thread: the answer goes to whoever still waits, and the name
// leaves the registry, so the next attempt asks afresh.
void Run(std::shared_ptr<Lookup> lookup)
{
    LookupResult result = Resolve(lookup->host);
    Registry& registry = TheRegistry();
    {
        const std::lock_guard lock(registry.mutex);
        lookup->result = std::move(result);
        lookup->done = true;
        registry.inFlight.erase(lookup->host);
        --g_lookupThreads;
    }
    registry.ended.notify_all();
}

}  // namespace

bool IsNumericHost(const std::string& host) noexcept
{
    in6_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

LookupResult LookUp(const std::string& host, std::chrono::milliseconds limit, waiting::Wait& wait)
{
    const auto deadline = Clock::now() + limit;
    Registry& registry = TheRegistry();
    std::unique_lock lock(registry.mutex);
    const std::string key = ascii::Lowered(host);
    std::shared_ptr<Lookup> lookup;
    if (const auto found = registry.inFlight.find(key); found != registry.inFlight.end()) {
        lookup = found->second;
    } else {
        if (g_lookupThreads.load() >= kMaxLookupThreads) {
            return LookupResult{ERROR_INTERNET_NAME_NOT_RESOLVED, {}};
        }
        lookup = std::make_shared<Lookup>();
        lookup->host = key;
        try {
            std::thread(&Run, lookup).detach();
        } catch (const std::system_error&) {
            return LookupResult{ERROR_NOT_ENOUGH_MEMORY, {}};  // no thread to be had
        }
        ++g_lookupThreads;  // under the lock, before the thread can count down
        registry.inFlight.emplace(key, lookup);
    }
    while (!lookup->done) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            // The thread finishes on its own; later attempts join it meanwhile.
            return LookupResult{ERROR_INTERNET_TIMEOUT, {}};
        }
        const int slice = wait.TimeToTurn(static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (registry.ended.wait_for(lock, std::chrono::milliseconds(slice),
                                    [&] { return lookup->done; })) {
            break;
        }
        // The user interface's turn runs without the lock: the lookup needs
        // it to hand over its answer.
        lock.unlock();
        const bool cancelled = wait.TakeTurn();
        lock.lock();
        if (cancelled && !lookup->done) {
            return LookupResult{ERROR_INTERNET_OPERATION_CANCELLED, {}};
        }
    }
    return lookup->result;
}

std::size_t testing::LookupThreads()
{
    return g_lookupThreads.load();
}

}  // namespace dravenlok::wininet

// The layer's own name lookups. The C library's getaddrinfo cannot be
// stopped: against a name server that never answers it runs the resolver's
// whole retry schedule (resolv.conf "timeout" x "attempts"). Each lookup runs
// on a thread of its own that the caller may leave behind when its connect
// time-out runs out; every attempt that needs a name while its lookup is in
// flight waits for that same lookup instead of starting another, and only a
// few lookups run at once, so clicking again and again leaves at most one
// thread per name behind, and only until the C library gives up.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/win32/waiting.h"
#include "platform/win32/win32.h"

namespace dravenlok::wininet {

struct LookupResult {
    // ERROR_SUCCESS, ERROR_INTERNET_NAME_NOT_RESOLVED, ERROR_INTERNET_TIMEOUT
    // (the limit ran out), ERROR_INTERNET_OPERATION_CANCELLED (the user),
    // ERROR_NOT_ENOUGH_MEMORY or ERROR_TOO_MANY_OPEN_FILES.
    DWORD error = ERROR_SUCCESS;
    std::vector<std::string> addresses;  // numeric, in the C library's order
};

// Looks `host` (a name, not an address) up, or joins the lookup of it that
// is in flight; waits at most `limit`, lending the user interface its turns
// through `wait`.
[[nodiscard]] LookupResult LookUp(const std::string& host, std::chrono::milliseconds limit,
                                  waiting::Wait& wait);

// Whether `host` is a numeric IPv4 or IPv6 address (without brackets).
[[nodiscard]] bool IsNumericHost(const std::string& host) noexcept;

}  // namespace dravenlok::wininet

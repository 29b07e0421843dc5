// Failures of the process's own resources (descriptors, threads, memory),
// told apart from failures of the network. Out of descriptors, curl cannot
// start its resolver (a socket pair) or make a socket, and reports a failed
// name lookup or connect; the user must be told what really happened.
#pragma once

#include <optional>

#include "platform/win32/win32.h"

namespace dravenlok::wininet {

// The code for an errno value that means the process ran out of something:
// ERROR_TOO_MANY_OPEN_FILES for EMFILE and ENFILE, ERROR_NOT_ENOUGH_MEMORY
// for ENOMEM, ENOBUFS and EAGAIN from thread creation; nullopt otherwise.
[[nodiscard]] std::optional<DWORD> ExhaustionFromErrno(int error) noexcept;

// Whether one connection attempt could get what it needs now: a socket
// pair and a thread for the lookup, a descriptor for the lookup's own use
// and a socket for the connection. The first one missing, as its code; nullopt
// when all could be had (each is given back at once).
[[nodiscard]] std::optional<DWORD> MissingAttemptResource() noexcept;

// The descriptors alone of the above (no thread is made): cheap enough to
// ask before every lookup.
[[nodiscard]] std::optional<DWORD> MissingAttemptDescriptors() noexcept;

// The layer never takes the process's last few descriptors: it holds
// kReservedDescriptors of them while it works, so when an attempt runs out,
// what the program does next (the report, its window, the fonts it draws
// with) still finds descriptors. HoldReserve takes them (again) before an
// attempt: false when they cannot all be had, and then the attempt must not
// start. ReleaseReserve gives them back once an attempt ran out.
inline constexpr int kReservedDescriptors = 8;
[[nodiscard]] bool HoldReserve() noexcept;
void ReleaseReserve() noexcept;

}  // namespace dravenlok::wininet

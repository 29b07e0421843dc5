// Whether this machine is connected to any network, as
// InternetAttemptConnect answers it.
#pragma once

#include "platform/win32/win32.h"

namespace dravenlok::wininet {

// ERROR_SUCCESS when some network interface, loopback included, is up;
// ERROR_INTERNET_DISCONNECTED when none is; the exhaustion code
// (exhaustion.h) when the process has no descriptor or memory left to ask.
[[nodiscard]] DWORD CheckNetworkUp();

}  // namespace dravenlok::wininet

// libproxy loads its modules (JavaScriptCore among them) at a process's
// first question for a proxy. Under valgrind, where threads take turns, that
// takes seconds: a test whose time-outs are capped, or whose wait is
// cancelled after a few turns, would spend them on the proxy question
// instead of the exchange it is about. One question before such tests: a
// GET that nothing on loopback port 9 answers.
#pragma once

#include "platform/wininet/wininet.h"

namespace dravenlok::testing {

inline void LoadProxyModules()
{
    HINTERNET session = InternetOpenA("", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET connection =
        InternetConnectA(session, "127.0.0.1", 9, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestA(connection, "GET", "/", nullptr, nullptr, nullptr, 0, 0);
    (void)HttpSendRequestA(request, nullptr, 0, nullptr, 0);
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(session);
}

}  // namespace dravenlok::testing

// The objects behind HINTERNET (session and connection here, the request in
// request.h) and the registry of live handles. A handle value is a number
// that is never used twice, so a closed handle stays invalid even after new
// ones are opened.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/wininet/internal/transfer.h"
#include "platform/wininet/wininet.h"

namespace dravenlok::wininet {

enum class Level { Session, Connection, Request };

enum class Option : std::size_t {
    ConnectTimeout,
    ConnectRetries,
    ConnectBackoff,
    SendTimeout,
    ReceiveTimeout,
};
inline constexpr std::size_t kOptionCount = 5;

class InternetObject {
public:
    InternetObject(Level level, std::shared_ptr<InternetObject> parent);
    virtual ~InternetObject() = default;
    InternetObject(const InternetObject&) = delete;
    InternetObject& operator=(const InternetObject&) = delete;

    [[nodiscard]] Level GetLevel() const noexcept { return m_level; }
    [[nodiscard]] const std::shared_ptr<InternetObject>& Parent() const noexcept { return m_parent; }

    void SetOption(Option option, DWORD value);
    // The value set on this handle, else on the nearest parent that has one;
    // a session holds every option (the defaults of settings.h until set).
    [[nodiscard]] DWORD GetOption(Option option) const;

private:
    Level m_level;
    std::shared_ptr<InternetObject> m_parent;
    mutable std::mutex m_mutex;
    std::array<std::optional<DWORD>, kOptionCount> m_options;
};

class Session final : public InternetObject {
public:
    Session();

    std::string agent;
    ProxyMode proxyMode = ProxyMode::System;
    std::string proxy;
    std::string noProxy;
    std::shared_ptr<ConnectionPool> pool;
    // Asked at each send of an INTERNET_OPEN_TYPE_PRECONFIG session; libproxy
    // is only started by the first question.
    std::shared_ptr<SystemProxies> systemProxies = std::make_shared<SystemProxies>();
};

class Connection final : public InternetObject {
public:
    explicit Connection(std::shared_ptr<Session> session);
    [[nodiscard]] Session& GetSession() const noexcept;

    std::string host;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
    std::string userName;
    std::string password;
};

class HandleRegistry {
public:
    [[nodiscard]] HINTERNET Add(std::shared_ptr<InternetObject> object);
    [[nodiscard]] std::shared_ptr<InternetObject> Find(HINTERNET handle) const;
    // Closes the handle and every handle opened under it; false when the
    // handle is not open.
    [[nodiscard]] bool Close(HINTERNET handle);
    [[nodiscard]] std::size_t Count() const;

private:
    struct Entry {
        std::shared_ptr<InternetObject> object;
        std::uintptr_t parent = 0;
    };
    mutable std::mutex m_mutex;
    std::unordered_map<std::uintptr_t, Entry> m_live;
    std::uintptr_t m_next = 0x100;
};

[[nodiscard]] HandleRegistry& Registry();

}  // namespace dravenlok::wininet

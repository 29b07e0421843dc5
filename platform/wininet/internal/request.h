// The object behind a request handle and its states: a request is sent
// whole (HttpSendRequestA) or its body is streamed (HttpSendRequestExA,
// InternetWriteFile, HttpEndRequestA); once answered, its response is read.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wininet/internal/handle_table.h"
#include "platform/wininet/internal/request_headers.h"
#include "platform/wininet/internal/response.h"
#include "platform/wininet/internal/transfer.h"
#include "platform/wininet/wininet.h"

namespace dravenlok::wininet {

class Request final : public InternetObject {
public:
    enum class State {
        Open,       // not sent yet
        Streaming,  // HttpSendRequestExA done, body going out
        Answered,   // response headers in; the body can be read
        Failed,     // the last send failed
    };

    explicit Request(std::shared_ptr<Connection> connection);
    [[nodiscard]] Connection& GetConnection() const noexcept;

    // One call at a time on a request: the calls below expect the caller
    // to hold this lock, and to have checked that the state allows them.
    [[nodiscard]] std::unique_lock<std::mutex> LockCalls() { return std::unique_lock(m_callMutex); }
    [[nodiscard]] State GetState() const noexcept { return m_state; }

    // Sends the request with `body` and waits for the response's headers.
    // `extraHeaders` first joins the request's own lines, each replacing a
    // line of the same name. 0 or an error code; the state then is
    // Answered or Failed (unchanged when the arguments were refused).
    [[nodiscard]] DWORD Send(std::string_view extraHeaders, std::string_view body);

    // Sends the headers of a request whose body of `total` bytes follows
    // through Write; `first` is its first part. A Content-Length line of the
    // caller's stands for `total`. 0 (state Streaming) or an error code.
    [[nodiscard]] DWORD BeginStream(std::string_view extraHeaders, std::uint64_t total,
                                    std::string_view first);
    // Hands body bytes over (Streaming only). ERROR_INVALID_PARAMETER for
    // bytes beyond the announced length leaves the request streaming.
    [[nodiscard]] DWORD Write(const void* data, DWORD size, DWORD& written);
    // Checks that the body is complete and waits for the response's headers
    // (Streaming only). 0 (state Answered) or an error code.
    [[nodiscard]] DWORD EndStream();

    // Up to `size` body bytes of the response (Answered only); `read` 0 at
    // the end of the body.
    [[nodiscard]] DWORD Read(void* buffer, DWORD size, DWORD& read);
    // The response's status and header lines (Answered only).
    [[nodiscard]] const Response& GetResponse() const noexcept;

    std::string verb;
    std::string target;
    bool http10 = false;
    DWORD flags = 0;
    RequestHeaders headers;

private:
    [[nodiscard]] std::optional<TransferPlan> Plan(DWORD& error) const;
    [[nodiscard]] DWORD AddSendHeaders(std::string_view text);
    [[nodiscard]] std::unique_ptr<Transfer> NewTransfer(TransferPlan plan);
    DWORD Failed(DWORD code) noexcept;

    std::mutex m_callMutex;
    State m_state = State::Open;
    std::unique_ptr<Transfer> m_transfer;
};

// The server's last response line on this thread, for
// InternetGetLastResponseInfoA: what the last send, write or end of a
// request on this thread got ("" when the server sent none).
[[nodiscard]] const std::string& LastResponseInfo() noexcept;
// Forgotten when a session is opened.
void ForgetLastResponseInfo() noexcept;

}  // namespace dravenlok::wininet

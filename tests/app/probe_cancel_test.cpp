// A wait cancelled through the waiting seam, as the ui does on Escape: each
// probe reports it through its own failure path, nothing stays open, and the
// server saw one connection. The seam's turns come only to waits that last.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/probe_dlg.h"
#include "platform/win32/waiting.h"
#include "platform/wininet/testing.h"
#include "target_host.h"
#include "tests/support/loopback_server.h"
#include "tests/support/proxy_modules.h"
#include "tests/support/recording_presenter.h"

namespace {

using dravenlok::testing::HttpReply;
using dravenlok::testing::LoopbackServer;
using dravenlok::testing::RecordingPresenter;
using dravenlok::testing::Reply;
namespace waiting = dravenlok::waiting;
namespace seam = dravenlok::wininet::testing;

// A turn function that cancels at its `cancelAt`-th turn (0: never) and
// counts turns and ends of waits.
struct Turns {
    static inline int turns = 0;
    static inline int ended = 0;
    static inline int cancelAt = 0;

    static waiting::Answer Turn(waiting::Phase phase) noexcept
    {
        if (phase == waiting::Phase::Ended) {
            ++ended;
            return waiting::Answer::Continue;
        }
        ++turns;
        return cancelAt != 0 && turns >= cancelAt ? waiting::Answer::Cancel : waiting::Answer::Continue;
    }
};

class ProbeCancelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Before any turn is counted: the process's first proxy question
        // would otherwise take the turns (and the cancel) under valgrind.
        dravenlok::testing::LoadProxyModules();
        Turns::turns = 0;
        Turns::ended = 0;
        Turns::cancelAt = 3;
        m_previous = waiting::SetTurnFunction(&Turns::Turn);
    }
    void TearDown() override
    {
        waiting::SetTurnFunction(m_previous);
        EXPECT_EQ(seam::OpenHandleCount(), 0u);
    }

    static std::string Text(DWORD code) { return SystemMessageText(code); }

    CWinApp m_app;
    CProbeDlg m_dialog;
    waiting::TurnFunction m_previous = nullptr;
};

TEST_F(ProbeCancelTest, EachProbeReportsTheCancelThroughItsOwnFailurePath)
{
    const std::string canceled = Text(ERROR_INTERNET_OPERATION_CANCELLED);
    ASSERT_EQ(canceled, "The operation was canceled.\r\n");
    struct Case {
        const char* button;
        std::function<void(CProbeDlg&)> command;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"Connect With WinInet", [](CProbeDlg& d) { d.OnConnectWinInet(); },
         {"ReqID 0, HttpSendRequest - " + canceled + " (12017) - "}},
        {"Connect With Winsock", [](CProbeDlg& d) { d.OnConnectWinsock(); }, {canceled, "HTTP Error Code - 0"}},
        {"Connect WinInet 2", [](CProbeDlg& d) { d.OnConnectWinInet2(); }, {canceled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Turns::turns = 0;
        Turns::ended = 0;
        LoopbackServer server;
        server.SetDefault(dravenlok::testing::RawReply("", Reply::After::Hang));
        RecordingPresenter boxes;
        const auto started = std::chrono::steady_clock::now();
        c.command(m_dialog);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(boxes.Texts(), c.boxes);
        EXPECT_EQ(Turns::turns, 3);
        EXPECT_EQ(Turns::ended, 1);
        EXPECT_LT(took, std::chrono::seconds(5));  // not the 30 s receive time-out
        EXPECT_EQ(server.Connections(), 1);
        EXPECT_EQ(seam::OpenHandleCount(), 0u);
    }
}

TEST_F(ProbeCancelTest, ShortWaitsGetNoTurns)
{
    Turns::cancelAt = 1;  // any turn would cancel
    LoopbackServer server;
    server.SetDefault(HttpReply(200, "quick"));
    RecordingPresenter boxes;
    m_dialog.OnConnectWinInet();
    m_dialog.OnConnectWinsock();
    m_dialog.OnConnectWinInet2();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"quick", "quick", "quick"}));
    EXPECT_EQ(Turns::turns, 0);
    EXPECT_EQ(Turns::ended, 0);
}

TEST_F(ProbeCancelTest, TheConnectBackOffTakesTurnsAndCanBeCancelled)
{
    // The framework probe's session retries a refused connect once after a
    // back-off of 1000 ms; the back-off gives turns, and a cancel there
    // ends the probe without the second attempt.
    const std::size_t before = seam::FailedConnectAttempts();
    RecordingPresenter boxes;
    m_dialog.OnConnectWinsock();  // nothing listens: refused at once
    EXPECT_EQ(seam::FailedConnectAttempts() - before, 1u);
    EXPECT_EQ(Turns::turns, 3);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{Text(ERROR_INTERNET_OPERATION_CANCELLED), "HTTP Error Code - 0"}));

    // Without a cancel the back-off runs out and the retry is made.
    Turns::turns = 0;
    Turns::cancelAt = 0;
    RecordingPresenter uncancelled;
    m_dialog.OnConnectWinsock();
    EXPECT_EQ(seam::FailedConnectAttempts() - before, 3u);
    EXPECT_GE(Turns::turns, 5);  // throughout the 1000 ms back-off (one per 50 ms when idle)
    EXPECT_EQ(uncancelled.Texts(),
              (std::vector<std::string>{Text(ERROR_INTERNET_CANNOT_CONNECT), "HTTP Error Code - 0"}));
}

}  // namespace

// The "Connect With WinInet" button: a click goes through the dialog's
// message map to GetURL with the target host and two empty path pieces, and
// the handler adds nothing of its own to what the probe shows. Message boxes
// are recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/probe_dlg.h"
#include "platform/wininet/testing.h"
#include "target_host.h"
#include "tests/support/loopback_server.h"
#include "tests/support/recording_presenter.h"

namespace {

using dravenlok::testing::HttpReply;
using dravenlok::testing::LoopbackServer;
using dravenlok::testing::RecordingPresenter;
namespace seam = dravenlok::wininet::testing;

class ConnectWinInetTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(seam::OpenHandleCount(), 0U); }

    void Click() { ASSERT_EQ(dialog.OnCmdMsg(IDC_CONNECT_WININET, BN_CLICKED), TRUE); }

    CProbeDlg dialog;
    RecordingPresenter boxes;
};

TEST_F(ConnectWinInetTest, ClickShowsOnlyWhatTheProbeShows)
{
    struct Case {
        int status;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {200, {"hello"}},
        {404, {}},
        {500, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        boxes.boxes.clear();
        LoopbackServer server;
        server.Push(HttpReply(c.status, "hello"));
        Click();
        EXPECT_EQ(boxes.Texts(), c.shown);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1U);
        EXPECT_EQ(requests[0].rfind("GET / HTTP/1.1\r\n", 0), 0U) << requests[0];
        EXPECT_EQ(dravenlok::testing::HeaderValue(requests[0], "Host"), kTargetHost);
    }
}

TEST_F(ConnectWinInetTest, RefusedConnectionShowsTheProbesReportAlone)
{
    Click();  // nothing listens on the target's port 80
    ASSERT_EQ(boxes.boxes.size(), 1U);
    EXPECT_EQ(boxes.boxes[0].text.rfind("ReqID 0, HttpSendRequest - ", 0), 0U) << boxes.boxes[0].text;
}

TEST_F(ConnectWinInetTest, GetURLJoinsThePathPiecesAndAnswersTheStatus)
{
    LoopbackServer server;
    server.Push(HttpReply(404, "missing"));
    EXPECT_EQ(dialog.GetURL(kTargetHost, "/first", "/second"), 404);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(server.LastRequest().rfind("GET /first/second HTTP/1.1\r\n", 0), 0U) << server.LastRequest();
}

}  // namespace

// The ui's turn during a long wait of a command (the waiting seam), and a
// disabled dialog: input reaches no button, Escape cancels, closing the
// dialog cancels and ends it after the command, the cursor shows the wait.
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/ui/message_box.h"
#include "platform/ui/internal/qt_widgets.h"
#include "platform/ui/resource_types.h"
#include "platform/ui/testing.h"
#include "platform/ui/user.h"
#include "platform/win32/waiting.h"

namespace {

using namespace dravenlok::ui;
namespace uit = dravenlok::ui::testing;
namespace waiting = dravenlok::waiting;
using Clock = std::chrono::steady_clock;

constexpr DWORD kStop = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DialogItem kItems[] = {
    {10, "BUTTON", "Wait", kStop, 0, 0, 7, 5, 100, 17},
    {11, "BUTTON", "Other", kStop, 0, 0, 7, 25, 100, 14},
};
constexpr DialogTemplate kDialog = {
    60, 1033, 0, 0x90C800C0, WS_EX_APPWINDOW, 0, 0, 114, 50, "Waiting", 8, 0, false, 1, "MS Sans Serif", kItems};

// What the commands saw.
struct Seen {
    int waits = 0;
    int others = 0;
    bool cancelled = false;
    Clock::duration took{};
    bool endingAfterClose = false;
    std::function<void(HWND)> duringWait;  // runs in the first turn
};
Seen g_seen;
HWND g_dialog = nullptr;

// Waits as the internet layer does: in slices, taking turns, until the
// turn answers Cancel or five seconds have passed.
bool WaitLikeTheLayer()
{
    waiting::Wait wait;
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait.TimeToTurn(20)));
        if (wait.TakeTurn()) {
            return true;
        }
    }
    return false;
}

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (message == WM_INITDIALOG) {
        g_dialog = window;
        return TRUE;
    }
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case 10: {
            ++g_seen.waits;
            const auto started = Clock::now();
            g_seen.cancelled = WaitLikeTheLayer();
            g_seen.took = Clock::now() - started;
            g_seen.endingAfterClose = EndingAfterClose();
            return 0;
        }
        case 11:
            ++g_seen.others;
            return 0;
        case IDCANCEL:
            EndDialog(window, IDCANCEL);
            return 0;
        default:
            return 0;
        }
    }
    return DefDlgProcA(window, message, wParam, lParam);
}

void ClickWithTheMouse(HWND control)
{
    QWidget* widget = control->widget;
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

class WaitingTurnTest : public ::testing::Test {
protected:
    void SetUp() override { g_seen = Seen{}; }

    // Runs the dialog: Enter on button 10 starts the waiting command, whose
    // first turn runs `duringWait`; `afterCommand` runs once it returned.
    INT_PTR Run(std::function<void(HWND)> duringWait, std::function<void(HWND)> afterCommand)
    {
        bool first = true;
        g_seen.duringWait = std::move(duringWait);
        uit::WhenModal([&] {
            // Queued now, so it runs in the wait's first turn.
            uit::WhenModal([&] {
                if (first) {
                    first = false;
                    hadBusyCursor = QGuiApplication::overrideCursor() != nullptr;
                    g_seen.duringWait(g_dialog);
                }
            });
            uit::PressKey(g_dialog, VK_RETURN);
            afterCursor = QGuiApplication::overrideCursor() != nullptr;
            if (Live(g_dialog) != nullptr) {
                afterCommand(g_dialog);
            }
        });
        return DialogBoxIndirectParamA(nullptr, &kDialog, nullptr, &Proc, 0);
    }

    bool hadBusyCursor = false;
    bool afterCursor = true;
};

TEST_F(WaitingTurnTest, EscapeCancelsTheWaitAndOtherInputStartsNothing)
{
    const INT_PTR result = Run(
        [](HWND dialog) {
            ClickWithTheMouse(GetDlgItem(dialog, 11));
            uit::PressKey(dialog, VK_TAB);
            uit::PressKey(dialog, VK_RETURN);  // would run 11 after the Tab
            uit::PressKey(dialog, VK_ESCAPE);  // cancels the wait, does not close
        },
        [](HWND dialog) {
            EXPECT_EQ(IsWindowEnabled(dialog), TRUE);
            EXPECT_EQ(GetDlgCtrlID(GetFocus()), 10);  // the Tab never arrived
            uit::PressKey(dialog, VK_ESCAPE);         // now it closes
        });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(g_seen.waits, 1);
    EXPECT_EQ(g_seen.others, 0);
    EXPECT_TRUE(g_seen.cancelled);
    EXPECT_LT(g_seen.took, std::chrono::seconds(2));
    EXPECT_FALSE(g_seen.endingAfterClose);
    EXPECT_TRUE(hadBusyCursor);
    EXPECT_FALSE(afterCursor);
}

TEST_F(WaitingTurnTest, ClosingDuringTheWaitCancelsItAndEndsTheDialogAfterTheCommand)
{
    bool stillOpenAfterClose = false;
    const INT_PTR result = Run(
        [&](HWND dialog) {
            uit::ClickCloseBox(dialog);
            stillOpenAfterClose = Live(dialog) != nullptr && dialog->widget->isVisible() && !dialog->ending;
        },
        [](HWND dialog) {
            EXPECT_TRUE(dialog->ending);  // ended as soon as the command returned
            if (!dialog->ending) {
                uit::PressKey(dialog, VK_ESCAPE);
            }
        });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(stillOpenAfterClose);  // nothing ends inside the command
    EXPECT_TRUE(g_seen.cancelled);
    EXPECT_TRUE(g_seen.endingAfterClose);  // the command's boxes are not shown
    EXPECT_FALSE(EndingAfterClose());
}

TEST_F(WaitingTurnTest, ShortWaitGetsNoTurnAndAWaitOnAnotherThreadLeavesTheUiAlone)
{
    EnsureApplication();
    {
        waiting::Wait wait;
        EXPECT_EQ(wait.TimeToTurn(1000) > 50, true);
        EXPECT_FALSE(wait.TakeTurn());
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    bool cancelled = true;
    std::thread other([&] {
        waiting::Wait wait;
        cancelled = wait.Pause(std::chrono::milliseconds(200));
    });
    other.join();
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(WaitingTurnTest, DisabledDialogKeepsItsLookAndTakesNoInput)
{
    bool buttonsLookEnabled = false;
    const INT_PTR result = Run(
        [](HWND dialog) { uit::PressKey(dialog, VK_ESCAPE); },
        [&](HWND dialog) {
            EXPECT_EQ(EnableWindow(dialog, FALSE), FALSE);
            EXPECT_EQ(IsWindowEnabled(dialog), FALSE);
            buttonsLookEnabled = GetDlgItem(dialog, 10)->widget->isEnabled() &&
                                 GetDlgItem(dialog, 11)->widget->isEnabled();
            ClickWithTheMouse(GetDlgItem(dialog, 11));
            uit::PressKey(dialog, VK_ESCAPE);
            EXPECT_NE(Live(dialog), nullptr);
            EXPECT_FALSE(dialog->ending);
            EXPECT_EQ(EnableWindow(dialog, TRUE), TRUE);
            uit::PressKey(dialog, VK_ESCAPE);
        });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(buttonsLookEnabled);
    EXPECT_EQ(g_seen.others, 0);
}

}  // namespace

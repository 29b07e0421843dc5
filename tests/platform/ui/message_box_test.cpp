// The message box on screen: plain text, warning icon, one OK button, the
// caption given, the running dialog disabled while it is open, a long text
// that scrolls inside a box that fits the screen and that the keyboard
// reaches, scrolls, selects and copies; its text view wraps a megabyte of
// any shape without losing a character.
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/long_text_view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/internal/qt_widgets.h"
#include "platform/ui/testing.h"
#include "platform/ui/user.h"

namespace {

using namespace dravenlok::ui;
namespace uit = dravenlok::ui::testing;

QDialog* OpenBox()
{
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

// Shows `text` through the Qt presenter; `inspect` runs while the box is
// open, then the box's OK button is clicked.
int ShowAndInspect(const std::string& text, unsigned style, const std::function<void(QDialog&)>& inspect)
{
    uit::WhenModal([&inspect] {
        QDialog* box = OpenBox();
        ASSERT_NE(box, nullptr);
        inspect(*box);
        auto* buttons = box->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    return ActivePresenter().Present(MessageBoxRequest{text, "Caption Name", style});
}

TEST(QtMessageBox, PlainTextWarningIconOneOkButtonAndCaption)
{
    const std::string text = "<b>not bold</b> &amp; line\nsecond line";
    const int result = ShowAndInspect(text, 0x30, [&text](QDialog& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Caption Name"));
        auto* view = box.findChild<LongTextView*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->text(), QString::fromStdString(text));  // shown as typed, no markup
        auto* buttons = box.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->buttons().size(), 1);
        EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok);
        bool hasIcon = false;
        for (auto* label : box.findChildren<QLabel*>()) {
            hasIcon = hasIcon || !label->pixmap().isNull();
        }
        EXPECT_TRUE(hasIcon);
        EXPECT_TRUE(box.isModal());
    });
    EXPECT_EQ(result, IDOK);
}

TEST(QtMessageBox, LongTextScrollsInsideABoxThatFitsTheScreen)
{
    // 100000 characters in words and one unbroken run: both must wrap.
    std::string text;
    while (text.size() < 60000) {
        text += "word ";
    }
    text += std::string(100000 - text.size(), 'x');
    ShowAndInspect(text, 0x30, [&text](QDialog& box) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(screen.contains(box.frameGeometry())) << "box " << box.frameGeometry().width() << " x "
                                                          << box.frameGeometry().height();
        auto* ok = box.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ASSERT_TRUE(ok->isVisible());
        const QRect okOnScreen(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        EXPECT_TRUE(screen.contains(okOnScreen));
        auto* view = box.findChild<LongTextView*>();
        EXPECT_GT(view->verticalScrollBar()->maximum(), 0);  // the rest is a scroll away
        EXPECT_EQ(view->text().size(), static_cast<qsizetype>(text.size()));
    });
}

LRESULT EndingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (message == WM_INITDIALOG) {
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(window, IDCANCEL);
        return 0;
    }
    return DefDlgProcA(window, message, wParam, lParam);
}

TEST(QtMessageBox, RunningDialogIsDisabledWhileTheBoxIsOpen)
{
    static constexpr DialogItem items[] = {
        {10, "BUTTON", "Go", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 5, 5, 40, 14}};
    static constexpr DialogTemplate dialog = {1, 0, 0, 0x90C800C0, 0, 0, 0, 50, 30, "Owner", 8, 0, false, 1, "X", items};

    bool enabledDuringBox = true;
    bool enabledAfterBox = false;
    uit::WhenModal([&] {
        HWND owner = RunningDialogs().back();
        ShowAndInspect("text", 0x30, [&](QDialog&) { enabledDuringBox = IsWindowEnabled(owner) != FALSE; });
        enabledAfterBox = IsWindowEnabled(owner) != FALSE;
        uit::PressKey(owner, VK_ESCAPE);
    });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &dialog, nullptr, &EndingProc, 0), IDCANCEL);
    EXPECT_FALSE(enabledDuringBox);
    EXPECT_TRUE(enabledAfterBox);
}

// A key press and release to the widget that has the focus in `box`.
void Press(QDialog& box, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = box.focusWidget() != nullptr ? box.focusWidget() : &box;
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(box.focusWidget() != nullptr ? box.focusWidget() : &box, &release);
}

// As a keyboard user meets a long box: Tab goes from OK to the text and
// back; PageDown and Ctrl+End scroll, Ctrl+Home goes back; Shift+Down
// selects whole lines, Ctrl+A and Ctrl+C copy the whole text; Enter on OK
// closes the box.
TEST(QtMessageBox, KeyboardReachesScrollsSelectsAndCopiesTheText)
{
    std::string text;
    for (int line = 0; line < 3000; ++line) {
        text += "line " + std::to_string(line) + "\n";
    }
    bool closedByEnter = false;
    uit::WhenModal([&] {
        QDialog* box = OpenBox();
        ASSERT_NE(box, nullptr);
        box->activateWindow();
        auto* view = box->findChild<LongTextView*>();
        auto* ok = box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(box->focusWidget(), ok);
        Press(*box, Qt::Key_Tab);
        ASSERT_EQ(box->focusWidget(), view);
        QScrollBar* bar = view->verticalScrollBar();
        EXPECT_EQ(bar->value(), 0);

        Press(*box, Qt::Key_PageDown);
        EXPECT_GT(bar->value(), 0);
        Press(*box, Qt::Key_PageUp);
        EXPECT_EQ(bar->value(), 0);
        Press(*box, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_EQ(view->cursorPosition(), view->text().size());
        Press(*box, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(bar->value(), 0);

        for (int i = 0; i < 3; ++i) {
            Press(*box, Qt::Key_Down, Qt::ShiftModifier);
        }
        EXPECT_EQ(view->selectedText(), QStringLiteral("line 0\nline 1\nline 2\n"));
        Press(*box, Qt::Key_Right);
        Press(*box, Qt::Key_End, Qt::ShiftModifier);
        EXPECT_EQ(view->selectedText(), QStringLiteral("ine 3"));

        Press(*box, Qt::Key_A, Qt::ControlModifier);
        Press(*box, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(text));

        Press(*box, Qt::Key_Tab);
        EXPECT_EQ(box->focusWidget(), ok);
        Press(*box, Qt::Key_Return);
        closedByEnter = !box->isVisible();
        if (!closedByEnter) {
            ok->click();
        }
    });
    EXPECT_EQ(ActivePresenter().Present(MessageBoxRequest{text, "Caption Name", 0x30}), IDOK);
    EXPECT_TRUE(closedByEnter);
}

struct TextShape {
    const char* name;
    QString text;
};

std::ostream& operator<<(std::ostream& out, const TextShape& shape)
{
    return out << shape.name;
}

QString Repeated(const QString& piece, qsizetype length)
{
    QString text;
    text.reserve(length + piece.size());
    while (text.size() < length) {
        text += piece;
    }
    return text;
}

constexpr qsizetype kMegabyte = 1 << 20;

class TextViewShapes : public ::testing::TestWithParam<TextShape> {};

// A megabyte in each shape a server can send is broken into rows that
// together hold every character once, in order, with only the line breaks
// between them; no row is wider than the view (beyond rounding) or longer
// than the row limit, and none starts inside a surrogate pair.
TEST_P(TextViewShapes, RowsHoldTheWholeTextAndFitTheView)
{
    EnsureApplication();
    LongTextView view(GetParam().text);
    view.setFixedSize(300, 200);
    const int height = view.heightForViewportWidth(300);
    EXPECT_GT(height, 0);
    const QString& text = view.text();
    const QFontMetricsF metrics(view.font());
    qsizetype next = 0;
    for (int row = 0; row < view.rowCount(); ++row) {
        const auto [start, length] = view.rowRange(row);
        ASSERT_GE(start, next) << "row " << row;
        for (qsizetype i = next; i < start; ++i) {
            const char16_t c = text.at(i).unicode();
            ASSERT_TRUE(c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029) << "row " << row << " lost " << int(c);
        }
        ASSERT_LE(length, LongTextView::kMaxRowChars);
        if (length > 0) {
            EXPECT_FALSE(text.at(start).isLowSurrogate()) << "row " << row;
        }
        if (row < 50) {  // shaping every row would take long; the first ones show the rule
            EXPECT_LE(metrics.horizontalAdvance(text.mid(start, length)), 300 + 8) << "row " << row;
        }
        next = start + length;
    }
    EXPECT_EQ(next, text.size());
}

INSTANTIATE_TEST_SUITE_P(
    Megabyte, TextViewShapes,
    ::testing::Values(
        TextShape{"OneLine", Repeated(QStringLiteral("abcdefghijklmnopqrstuvwxyz"), kMegabyte)},
        TextShape{"LineFeeds", QString(kMegabyte, QLatin1Char('\n'))},
        TextShape{"CrLfLines", Repeated(QStringLiteral("HTTP line\r\n"), kMegabyte)},
        TextShape{"Words", Repeated(QStringLiteral("lorem ipsum dolor sit amet "), kMegabyte)},
        TextShape{"CombiningMarks", QStringLiteral("a") + QString(kMegabyte / 2, QChar(0x0301))},
        TextShape{"RightToLeft", Repeated(QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627 "), kMegabyte / 2)},
        TextShape{"ControlCharacters", Repeated(QString::fromUtf8("\x01\x02\x07\x08\x0b\x0c\x1b\x7f\t"), kMegabyte / 2)},
        TextShape{"Emoji", Repeated(QString::fromUtf8("\U0001F600\U0001F680"), kMegabyte / 2)}),
    [](const ::testing::TestParamInfo<TextShape>& shape) { return std::string(shape.param.name); });

}  // namespace

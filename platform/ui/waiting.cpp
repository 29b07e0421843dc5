// The user interface's turn while the internet layer waits (the seam of
// platform/win32/waiting.h), and the gate that keeps input from windows
// that take none.
//
// A command runs on the one ui thread. When one of its calls waits on the
// network, the layer gives a turn here every few tens of milliseconds: the
// pending window-system events are handled (painting, the window manager's
// ping, moves), the cursor shows that the program is busy, and the gate
// swallows every keyboard and mouse event, so nothing that input would start
// can run inside the command. Input is not queued for later either: a click
// during a wait starts nothing, ever. Two inputs are read before they are
// dropped: Escape asks to cancel the wait, and closing the dialog (close box,
// Alt+F4 through the window manager) cancels it and ends the dialog once the
// command has returned, with no more message boxes from that command.
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QThread>
#include <QWindow>

#include "platform/ui/message_box.h"
#include "platform/ui/internal/qt_widgets.h"
#include "platform/win32/waiting.h"

namespace dravenlok::ui {

namespace {

bool IsInput(QEvent::Type type) noexcept
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

// The ui window (a dialog's Window) behind a widget or a Qt window, or null.
Window* DialogOf(QObject* object)
{
    QWidget* widget = nullptr;
    if (object->isWidgetType()) {
        widget = static_cast<QWidget*>(object)->window();
    } else if (object->isWindowType()) {
        for (Window* dialog : RunningDialogs()) {
            if (dialog->widget != nullptr && dialog->widget->windowHandle() == object) {
                return dialog;
            }
        }
        return nullptr;
    }
    for (Window* dialog : RunningDialogs()) {
        if (dialog->widget == widget) {
            return dialog;
        }
    }
    return nullptr;
}

class InputGate final : public QObject {
public:
    bool waiting = false;         // a wait is giving turns
    bool cancelRequested = false;  // Escape (or a close) during this wait

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (waiting) {
            if (type == QEvent::KeyPress) {
                const auto* key = static_cast<QKeyEvent*>(event);
                const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
                if (plain && key->key() == Qt::Key_Escape) {
                    cancelRequested = true;
                }
            }
            if (IsInput(type)) {
                return true;
            }
            if (type == QEvent::Close && IsTopLevel(watched)) {
                // The dialog ends once the command has returned
                // (window.cpp); until then it stays as it is.
                event->ignore();
                cancelRequested = true;
                if (!RunningDialogs().empty()) {
                    RunningDialogs().back()->closedDuringWait = true;
                }
                return true;
            }
            return false;
        }
        if (IsInput(type) && watched->isWidgetType()) {
            // A disabled dialog keeps its look (its controls stay enabled)
            // but takes no input, as a disabled top-level window on Windows.
            if (const Window* dialog = DialogOf(watched); dialog != nullptr && dialog->inputDisabled) {
                return true;
            }
        }
        return false;
    }

private:
    static bool IsTopLevel(QObject* object)
    {
        return object->isWindowType() || (object->isWidgetType() && static_cast<QWidget*>(object)->isWindow());
    }
};

InputGate* g_gate = nullptr;  // owned by the application object

waiting::Answer Turn(waiting::Phase phase) noexcept
{
    QCoreApplication* application = QCoreApplication::instance();
    // Only the ui thread's own waits get turns; a wait on another thread
    // (the layer allows that) leaves the ui alone.
    if (application == nullptr || g_gate == nullptr || QThread::currentThread() != application->thread()) {
        return waiting::Answer::Continue;
    }
    InputGate& gate = *g_gate;
    if (phase == waiting::Phase::Ended) {
        if (gate.waiting) {
            gate.waiting = false;
            QGuiApplication::restoreOverrideCursor();
        }
        return waiting::Answer::Continue;
    }
    if (!gate.waiting) {
        gate.waiting = true;
        gate.cancelRequested = false;
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return gate.cancelRequested || EndingAfterClose() ? waiting::Answer::Cancel : waiting::Answer::Continue;
}

}  // namespace

void InstallInputGate(QCoreApplication& application)
{
    g_gate = new InputGate;
    g_gate->setParent(&application);
    QObject::connect(g_gate, &QObject::destroyed, [] {
        g_gate = nullptr;
        static_cast<void>(waiting::SetTurnFunction(nullptr));
    });
    application.installEventFilter(g_gate);
    static_cast<void>(waiting::SetTurnFunction(&Turn));
}

bool EndingAfterClose() noexcept
{
    for (const Window* dialog : RunningDialogs()) {
        if (dialog->closedDuringWait) {
            return true;
        }
    }
    return false;
}

}  // namespace dravenlok::ui

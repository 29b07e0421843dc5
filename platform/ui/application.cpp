#include "platform/ui/application.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/internal/qt_widgets.h"

namespace dravenlok::ui {

namespace {

// QApplication keeps references to its argument count and vector.
int g_argc = 1;
std::string g_programName = "Dravenlok";
char* g_argv[] = {g_programName.data(), nullptr};

// Qt ends a program whose display it cannot open with a fatal message of its
// own (which names its plugins) and an abort. While the application object
// is made, Qt's messages are held back: if it cannot open the display, the
// program says so in one line, with how to run it, and ends with status 1;
// otherwise the held messages go out as usual.
std::vector<std::pair<QtMsgType, QString>> g_heldMessages;
QtMessageHandler g_previousHandler = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text)
{
    if (type != QtFatalMsg) {
        g_heldMessages.emplace_back(type, text);
        return;
    }
    std::string name = g_programName;
    if (const auto slash = name.rfind('/'); slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    std::fprintf(stderr,
                 "%s: cannot open a display (DISPLAY or WAYLAND_DISPLAY); run it in a desktop "
                 "session, set DISPLAY to a running X server, or start it on a virtual one with "
                 "xvfb-run -a %s\n",
                 name.c_str(), name.c_str());
    std::fflush(stderr);
    std::_Exit(1);  // nothing of the program has run yet; Qt is half made
}

QApplication* MakeApplication()
{
    // On X11 Qt takes each window's paint buffer as shared memory whose
    // descriptor the X server passes back; with no descriptor left in the
    // process (a probe may use up the last ones) the descriptor is dropped
    // on the way and Qt waits for it for ever: a message box that never
    // paints and never takes a key. Painting through the X connection
    // itself needs no descriptor, and for a dialog and a message box it
    // costs nothing a person notices.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
    g_previousHandler = qInstallMessageHandler(&HoldMessage);
    auto* application = new QApplication(g_argc, g_argv);
    qInstallMessageHandler(g_previousHandler);
    for (const auto& [type, text] : std::exchange(g_heldMessages, {})) {
        const QMessageLogContext context;
        if (g_previousHandler != nullptr) {
            g_previousHandler(type, context, text);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(text));
        }
    }
    InstallInputGate(*application);
    // Windows come and go with modal loops of their own; closing the last
    // one must not end any loop still running.
    QApplication::setQuitOnLastWindowClosed(false);
    return application;
}

}  // namespace

void EnsureApplication()
{
    if (QApplication::instance() == nullptr) {
        MakeApplication();  // kept to the end of the process, reachable through qApp
    }
}

Session::Session(const char* programPath)
{
    if (QApplication::instance() != nullptr) {
        return;
    }
    if (programPath != nullptr && *programPath != '\0') {
        g_programName = programPath;
        g_argv[0] = g_programName.data();
    }
    MakeApplication();
    m_owned = true;
}

Session::~Session()
{
    if (m_owned) {
        delete QApplication::instance();
    }
}

}  // namespace dravenlok::ui

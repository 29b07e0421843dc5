// The program exactly as shipped (the same application object, resources
// and libraries), with a timing hook: it prints the moment its dialog is
// first painted and its peak memory, then closes the dialog as a user would.
// With the argument "probes" it first clicks each of the three buttons in
// turn, closing each message box once it is painted, and prints the peak
// memory after each. With "box:<shape>" it shows one message box of 1 MiB
// in that shape (one_line, line_feeds, words, combining_marks) over the
// dialog and prints when the call was made, when the box was first painted,
// the memory before the call and the peak while the box was up. Output
// lines: "<key> <value>".
#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "app/probe_app.h"
#include "app/resource_ids.h"
#include "app/resource_module.h"
#include "bench/shown_watch.h"
#include "platform/mfc/message_box.h"
#include "platform/ui/testing.h"

CProbeApp theApp;

namespace {

bool g_clickButtons = false;
std::string g_boxShape;  // "": no box of its own

constexpr std::size_t kBoxBytes = std::size_t{1} << 20;

long long MonotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Print(const char* key, long long value)
{
    std::printf("%s %lld\n", key, value);
    std::fflush(stdout);
}

// 1 MiB of UTF-8 text in the shape named; empty for an unknown name.
std::string BoxText(const std::string& shape)
{
    std::string_view piece;
    std::string text;
    if (shape == "one_line") {
        piece = "abcdefghijklmnopqrstuvwxyz";
    } else if (shape == "line_feeds") {
        piece = "\n";
    } else if (shape == "words") {
        piece = "lorem ipsum dolor sit amet ";
    } else if (shape == "combining_marks") {
        text = "a";
        piece = "\xCC\x81";  // U+0301 COMBINING ACUTE ACCENT, all on the one letter
    } else {
        return {};
    }
    text.reserve(kBoxBytes);
    while (text.size() + piece.size() <= kBoxBytes) {
        text.append(piece);
    }
    return text;
}

// VmRSS in kB, 0 when unknown.
long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return 0;
}

void ShowBox(const std::string& text)
{
    // The peak from here on only: "5" resets VmHWM to the present size.
    std::ofstream("/proc/self/clear_refs") << "5";
    Print("rss_kb_before_box", ResidentKb());
    Print("box_call_ns", MonotonicNs());
    AfxMessageBox(text.c_str(), MB_OK, 0);
}

void OnShown(QWidget& window)
{
    CWnd* main = AfxGetMainWnd();
    if (main == nullptr || window.objectName() == QStringLiteral("dravenlokMessageBox")) {
        if (!g_boxShape.empty()) {
            Print("box_shown_ns", MonotonicNs());
            Print("hwm_kb_box", dravenlok::bench::PeakResidentKb());
        }
        window.close();  // a probe's message box: read, closed
        return;
    }
    Print("shown_ns", MonotonicNs());
    Print("hwm_kb_dialog", dravenlok::bench::PeakResidentKb());
    if (g_clickButtons) {
        struct Button {
            int id;
            const char* key;
        };
        for (const Button button : {Button{IDC_CONNECT_WININET, "hwm_kb_after_GetURL"},
                                    Button{IDC_CONNECT_WININET2, "hwm_kb_after_RunClientProbe"},
                                    Button{IDC_CONNECT_WINSOCK, "hwm_kb_after_GetWebFile"}}) {
            SendMessageA(GetDlgItem(main->m_hWnd, button.id), BM_CLICK, 0, 0);
            Print(button.key, dravenlok::bench::PeakResidentKb());
        }
    }
    if (!g_boxShape.empty()) {
        const std::string text = BoxText(g_boxShape);
        if (!text.empty()) {
            ShowBox(text);
        }
    }
    dravenlok::ui::testing::ClickCloseBox(main->m_hWnd);
}

// Runs as soon as the program's application object exists, before any window.
void InstallWatch()
{
    auto* watch = new dravenlok::bench::ShownWatch(&OnShown);
    watch->setParent(QCoreApplication::instance());  // goes with the application object
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallWatch)

int main(int argc, char* argv[])
{
    g_clickButtons = argc > 1 && std::strcmp(argv[1], "probes") == 0;
    if (argc > 1 && std::strncmp(argv[1], "box:", 4) == 0) {
        g_boxShape = argv[1] + 4;
    }
    return AfxWinMain(1, argv, &dravenlok::app::Resources());
}

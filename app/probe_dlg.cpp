#include "app/probe_dlg.h"

#include <utility>

#include "framework_probe/get_web_file.h"
#include "http_client/client_probe.h"
#include "target_host.h"
#include "wininet_probe/direct_probe.h"

// Each button's click goes to its handler; one line per button. What the map
// does not handle (IDOK, IDCANCEL among it) falls through to CDialog.
BEGIN_MESSAGE_MAP(CProbeDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_CONNECT_WININET, OnConnectWinInet)
    ON_BN_CLICKED(IDC_CONNECT_WINSOCK, OnConnectWinsock)
    ON_BN_CLICKED(IDC_CONNECT_WININET2, OnConnectWinInet2)
END_MESSAGE_MAP()

CProbeDlg::CProbeDlg(CWnd* parent)
    : CDialog(IDD_PROBE_DIALOG, parent), m_hIcon(LoadIconA(AfxGetResourceHandle(), IDR_MAINFRAME))
{
}

CProbeDlg::~CProbeDlg() = default;

void CProbeDlg::DoDataExchange(CDataExchange* exchange)
{
    CDialog::DoDataExchange(exchange);
}

BOOL CProbeDlg::OnInitDialog()
{
    static_cast<void>(CDialog::OnInitDialog());
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    return TRUE;  // the system focuses the first button
}

void CProbeDlg::OnPaint()
{
    if (!IsIconic()) {
        Default();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

    // The icon centred in the client area. Integer division truncates toward
    // zero, so a client narrower than the icon puts it at -15, not -16, for a
    // width of 0.
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect{};
    GetClientRect(&rect);
    const int x = (rect.right - rect.left - cxIcon + 1) / 2;
    const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CProbeDlg::OnQueryDragIcon()
{
    return m_hIcon;
}

// The two probe members use no state of the dialog: each runs its probe.
int CProbeDlg::GetURL(CString strServer, CString strPath1, CString strPath2)
{
    return RunDirectProbe(std::move(strServer), std::move(strPath1), std::move(strPath2));
}

int CProbeDlg::GetWebFile(LPCSTR agent, LPCSTR server, INTERNET_PORT port, CString object)
{
    return dravenlok::framework_probe::GetWebFile(agent, server, port, std::move(object));
}

void CProbeDlg::OnConnectWinInet()
{
    static_cast<void>(GetURL(kTargetHost, "", ""));
}

void CProbeDlg::OnConnectWinsock()
{
    // The probe runs on the application's main window, which is this
    // dialog; a dialog running without being the main window uses itself.
    auto* dialog = dynamic_cast<CProbeDlg*>(AfxGetMainWnd());
    if (dialog == nullptr) {
        dialog = this;
    }
    const int result = dialog->GetWebFile("GetWebFile", kTargetHost, INTERNET_DEFAULT_HTTP_PORT, "/");
    if (result != 200) {
        CString text;
        text.Format("HTTP Error Code - %d", result);
        AfxMessageBox(text, MB_OK, 0);
    }
}

void CProbeDlg::OnConnectWinInet2()
{
    RunClientProbe();
}

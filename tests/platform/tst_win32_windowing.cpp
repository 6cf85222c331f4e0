// The Linux windowing side of the Win32 layer, on Qt's offscreen platform: window
// procedures get the messages Windows sends, closing goes through WM_CLOSE, and the message
// loop ends on WM_QUIT.

#include "win32/win32.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <vector>

namespace {

std::vector<UINT> received;
LONG_PTR createParam = 0;

LRESULT CALLBACK recordingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    received.push_back(message);
    if (message == WM_NCCREATE)
        createParam = reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lparam)->lpCreateParams);
    if (message == WM_DESTROY)
        PostQuitMessage(7);
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool contains(UINT message)
{
    return std::find(received.begin(), received.end(), message) != received.end();
}

} // namespace

class Win32WindowingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void windowLifecycle();
    void childWindowsAreLentNotOwned();
    void themeValueAndRegistryMisses();
};

void Win32WindowingTest::initTestCase()
{
    WNDCLASSW cls{};
    cls.lpszClassName = u"TEST_CLASS";
    cls.lpfnWndProc = recordingProc;
    QVERIFY(RegisterClassW(&cls));
    QVERIFY(!RegisterClassW(&cls));
    QCOMPARE(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
}

void Win32WindowingTest::windowLifecycle()
{
    received.clear();
    int owner = 0;
    HWND hwnd = CreateWindowExW(0, u"TEST_CLASS", u"Tavro", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200,
                                nullptr, nullptr, nullptr, &owner);
    QVERIFY(hwnd);
    QCOMPARE(received, (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    QCOMPARE(createParam, reinterpret_cast<LONG_PTR>(&owner));
    QPointer<QWindow> window = reinterpret_cast<QWindow *>(hwnd);
    QCOMPARE(window->title(), QStringLiteral("Tavro"));
    QVERIFY(!window->isVisible());

    QCOMPARE(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 42), LONG_PTR(0));
    QCOMPARE(GetWindowLongPtrW(hwnd, GWLP_USERDATA), LONG_PTR(42));
    RECT client{};
    QVERIFY(GetClientRect(hwnd, &client));
    QCOMPARE(client.right * 1.0, 300 * window->devicePixelRatio());

    QVERIFY(!ShowWindow(hwnd, SW_SHOWNORMAL));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(contains(WM_SIZE));

    // The close button: WM_CLOSE, whose default destroys the window, whose procedure ends the
    // loop.
    QTimer::singleShot(0, window, [window] { window->close(); });
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0))
        DispatchMessageW(&message);
    QCOMPARE(message.message, WM_QUIT);
    QCOMPARE(message.wParam, WPARAM(7));
    QVERIFY(contains(WM_CLOSE) && contains(WM_DESTROY) && contains(WM_NCDESTROY));
    QVERIFY(!IsWindow(hwnd));
    QTRY_VERIFY(!window);
    QVERIFY(!DestroyWindow(hwnd));
}

void Win32WindowingTest::childWindowsAreLentNotOwned()
{
    HWND hwnd = CreateWindowExW(0, u"TEST_CLASS", u"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
    QWindow view;
    const auto child = reinterpret_cast<HWND>(&view);
    QCOMPARE(SetParent(child, hwnd), HWND(nullptr));
    QCOMPARE(view.parent(), reinterpret_cast<QWindow *>(hwnd));
    QVERIFY(view.isVisible());
    QVERIFY(MoveWindow(child, 0, 0, 200, 100, TRUE));
    QCOMPARE(view.size(), QSize(qRound(200 / view.devicePixelRatio()), qRound(100 / view.devicePixelRatio())));

    QVERIFY(DestroyWindow(hwnd));
    QCOMPARE(view.parent(), nullptr); // handed back, not deleted
    QVERIFY(!DestroyWindow(child));   // not ours to destroy
    MSG message{};
    QVERIFY(!GetMessageW(&message, nullptr, 0, 0)); // the WM_QUIT of its WM_DESTROY
}

void Win32WindowingTest::themeValueAndRegistryMisses()
{
    const WCHAR *key = u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    DWORD value = 7;
    DWORD size = sizeof(value);
    QCOMPARE(RegGetValueW(HKEY_CURRENT_USER, key, u"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                          &value, &size),
             LSTATUS(ERROR_SUCCESS));
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    QCOMPARE(value, dark ? 0u : 1u);
    QCOMPARE(RegGetValueW(HKEY_CURRENT_USER, key, u"SystemUsesLightTheme", RRF_RT_REG_DWORD,
                          nullptr, &value, &size),
             LSTATUS(ERROR_FILE_NOT_FOUND));
    DWORD tiny = 2;
    QCOMPARE(RegGetValueW(HKEY_CURRENT_USER, key, u"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                          &value, &tiny),
             LSTATUS(234));
}

QTEST_MAIN(Win32WindowingTest)
#include "tst_win32_windowing.moc"

/*
 * Checks the life of the host window against the recorded Win32 layer: hidden creation at the
 * monitor's scale, the theme, the first show, message routing, and the exit code and teardown
 * order of RunHost. The inputs, such as DPI, theme and command line, are put into the shared
 * ui::state() before the code under test runs, and its calls are read back from there. Tests that
 * need just a window create it through HostFixture, while those of the full run let RunHost create
 * and destroy its own. The last tests cover the text conversions and the program arguments.
 */
#include "host_fixture.h"
#include "notify_records.h"
#include "run_host.h"
#include "utils.h"

#include <QQuickWindow>
#include <QTimer>

using namespace fenra;

namespace {

// Keeps the order of the remaining entries. The match is on the start of the entry, so a prefix
// ending in a number also drops entries where more digits follow.
std::vector<std::string> logWithout(const std::vector<std::string> &log, const std::string &prefix)
{
    std::vector<std::string> out;
    for (const auto &entry : log) {
        // Searching backwards from position 0 can only match at the very start.
        if (entry.rfind(prefix, 0) != 0)
            out.push_back(entry);
    }
    return out;
}

} // namespace

class HostWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createsHiddenWindowScaledByDpi_data();
    void createsHiddenWindowScaledByDpi();
    void followsSystemTheme_data();
    void followsSystemTheme();
    void exitsWithOneWhenTheEngineCannotStart_data();
    void exitsWithOneWhenTheEngineCannotStart();
    void showsOnlyAfterTheFirstFrame();
    void routesMessages_data();
    void routesMessages();
    void closingReleasesInOrderAndEndsTheLoop();
    void wideToUtf8Strict_data();
    void wideToUtf8Strict();
    void lenientConversions();
    void programArguments();
};

// Position and size are both scaled by dpi / 96, with the fraction dropped: at 120 the origin 10
// becomes 12.5 and then 12, and 1280x720 becomes 1600x900.
void HostWindowTest::createsHiddenWindowScaledByDpi_data()
{
    QTest::addColumn<unsigned>("dpi");
    QTest::addColumn<bool>("scalingOffered");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("96") << 96u << true << QRect(10, 10, 1280, 720);
    QTest::newRow("120") << 120u << true << QRect(12, 12, 1600, 900);
    // Without the non-client call the window is still scaled, by 1.5 here; only that call is left
    // out.
    QTest::newRow("144, no non-client scaling") << 144u << false << QRect(15, 15, 1920, 1080);
}

void HostWindowTest::createsHiddenWindowScaledByDpi()
{
    QFETCH(unsigned, dpi);
    QFETCH(bool, scalingOffered);
    QFETCH(QRect, rect);
    HostFixture f;
    // Has to be set before create, which reads the DPI to size the window.
    ui::state().dpi = dpi;
    ui::state().offerDpiScaling = scalingOffered;
    QVERIFY(f.create());

    // The monitor is looked up with the unscaled origin, since the scale is not known until the
    // monitor is.
    QCOMPARE(ui::logOf("MonitorFromPoint"), std::vector<std::string>{"MonitorFromPoint 10,10"});
    QCOMPARE(ui::state().created.size(), size_t(1));
    const ui::CreatedWindow &created = ui::state().created.front();
    QVERIFY(created.className == u"FENRA_RUNNER_WIN32_WINDOW");
    QVERIFY(created.title == u"Tavro");
    QCOMPARE(created.style, WS_OVERLAPPEDWINDOW);
    QVERIFY(!(created.style & WS_VISIBLE));
    QCOMPARE(QRect(created.x, created.y, created.width, created.height), rect);
    QCOMPARE(ui::state().nonClientScaling, scalingOffered ? 1 : 0);
    // Nothing may have shown the window during creation either, beyond the style being without
    // WS_VISIBLE.
    QVERIFY(!ui::state().windows.at(f.hwnd()).visible);
}

// The stored value is 0 for dark and 1 for light, the reverse of the flag passed on to the window.
// An empty optional stands for a failed read in the first column and for no later change in the
// second.
void HostWindowTest::followsSystemTheme_data()
{
    QTest::addColumn<std::optional<DWORD>>("atCreate");
    QTest::addColumn<std::optional<DWORD>>("afterChange");
    QTest::addColumn<std::vector<BOOL>>("darkCalls");
    // A failed read leaves the window alone instead of choosing a theme.
    QTest::newRow("read fails") << std::optional<DWORD>() << std::optional<DWORD>()
                                << std::vector<BOOL>{};
    QTest::newRow("dark") << std::optional<DWORD>(0) << std::optional<DWORD>()
                          << std::vector<BOOL>{TRUE};
    QTest::newRow("light") << std::optional<DWORD>(1) << std::optional<DWORD>()
                           << std::vector<BOOL>{FALSE};
    QTest::newRow("dark, then light on the colour change")
        << std::optional<DWORD>(0) << std::optional<DWORD>(1) << std::vector<BOOL>{TRUE, FALSE};
}

void HostWindowTest::followsSystemTheme()
{
    QFETCH(std::optional<DWORD>, atCreate);
    QFETCH(std::optional<DWORD>, afterChange);
    QFETCH(std::vector<BOOL>, darkCalls);
    HostFixture f;
    ui::state().lightTheme = atCreate;
    QVERIFY(f.create());
    // The new value alone changes nothing; the window reads it again when the colour message
    // arrives.
    if (afterChange) {
        ui::state().lightTheme = afterChange;
        QCOMPARE(SendMessageW(f.hwnd(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), LRESULT(0));
    }
    std::vector<BOOL> seen;
    for (const auto &[window, value] : ui::state().darkModeCalls) {
        QCOMPARE(window, f.hwnd());
        seen.push_back(value);
    }
    QCOMPARE(seen, darkCalls);
}

// Two ways to fail: the library cannot be found, or it is found and its entry reports failure.
void HostWindowTest::exitsWithOneWhenTheEngineCannotStart_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no application library") << QStringLiteral("/nonexistent/data") << QStringList();
    QTest::newRow("the entry fails") << QStringLiteral(FIXTURE_DATA) << QStringList{"--fail"};
}

// RunHost has to return by itself here, without entering a loop that nobody would end, and without
// ever showing a window.
void HostWindowTest::exitsWithOneWhenTheEngineCannotStart()
{
    QFETCH(QString, data);
    QFETCH(QStringList, arguments);
    ui::reset();
    Project project(data);
    project.setEntrypointArguments(arguments);
    QCOMPARE(RunHost(project), 1);
    QVERIFY(ui::logOf("ShowWindow").empty());
    QVERIFY(ui::logOf("CoUninitialize").empty());
    QVERIFY(ui::state().windows.empty()); // destroyed with the window object
}

void HostWindowTest::showsOnlyAfterTheFirstFrame()
{
    HostFixture f;
    QVERIFY(f.create());
    // No events have been processed since create, so no frame can have been reported yet. The wait
    // below runs the event loop, and the window appears from there.
    QVERIFY(ui::logOf("ShowWindow").empty());
    QCOMPARE(ui::state().parents.size(), size_t(1));
    // The view is the first of the pair and its new parent the second.
    QCOMPARE(ui::state().parents.front().second, f.hwnd());
    // 1 is SW_SHOWNORMAL.
    QTRY_COMPARE(ui::logOf("ShowWindow"), std::vector<std::string>{"ShowWindow 1"});
    QVERIFY(ui::state().windows.at(f.hwnd()).visible);
}

// Each row lists the complete log that one message should leave, so an additional call fails it as
// much as a missing one.
void HostWindowTest::routesMessages_data()
{
    QTest::addColumn<UINT>("message");
    QTest::addColumn<WPARAM>("wparam");
    QTest::addColumn<std::vector<std::string>>("expected");
    // The suggested rectangle runs from 20,30 to 1620,930, which gives 1600x900. The flags 20 are
    // SWP_NOZORDER 4 and SWP_NOACTIVATE 16.
    QTest::newRow("DPI change") << WM_DPICHANGED << WPARAM(120)
                                << std::vector<std::string>{"SetWindowPos 20,30 1600x900 20"};
    // The view is fitted to the client area of the window, 1280x720, and not to the rectangle that
    // happens to be passed along.
    QTest::newRow("size") << WM_SIZE << SIZE_RESTORED
                          << std::vector<std::string>{"MoveWindow 0,0 1280x720 1"};
    QTest::newRow("activate") << WM_ACTIVATE << WA_ACTIVE << std::vector<std::string>{"SetFocus"};
    // 29 is WM_FONTCHANGE itself: the default handling still gets the message.
    QTest::newRow("font change") << WM_FONTCHANGE << WPARAM(0)
                                 << std::vector<std::string>{"DefWindowProcW 29"};
    // For this row the wparam column holds the mouse event, which the test moves to lParam. An
    // event the tray does not act on goes to the default handling; 32869 is 0x8065.
    QTest::newRow("tray mouse move") << kTrayCallbackMessage << WPARAM(WM_MOUSEMOVE)
                                     << std::vector<std::string>{"DefWindowProcW 32869"};
    QTest::newRow("anything else") << UINT(WM_USER + 7) << WPARAM(0)
                                   << std::vector<std::string>{"DefWindowProcW 1031"};
}

void HostWindowTest::routesMessages()
{
    QFETCH(UINT, message);
    QFETCH(WPARAM, wparam);
    QFETCH(std::vector<std::string>, expected);
    HostFixture f;
    QVERIFY(f.create());
    // Drops what creating the window logged.
    ui::state().log.clear();
    RECT suggested{20, 30, 1620, 930};
    // The tray callback carries the event in lParam; the others carry the rectangle or nothing.
    const LPARAM lparam = message == kTrayCallbackMessage ? LPARAM(wparam)
                                                          : reinterpret_cast<LPARAM>(&suggested);
    QCOMPARE(SendMessageW(f.hwnd(), message, message == kTrayCallbackMessage ? 1 : wparam, lparam),
             LRESULT(0));
    QCOMPARE(ui::state().log, expected);
}

// RunHost blocks until the loop ends, so the user's part is played by a timer that fires inside
// that loop.
void HostWindowTest::closingReleasesInOrderAndEndsTheLoop()
{
    ui::reset();
    // Becomes null when the view is deleted, which the check after the run relies on.
    QPointer<QWindow> view;
    // Once shown: a notification puts the tray icon up, then the user closes the window.
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ui::logOf("ShowWindow").empty())
            return;
        poll.stop();
        view = reinterpret_cast<QWindow *>(ui::state().parents.front().first);
        // Puts the end of the view into the same log as the Win32 calls, so that their order can
        // be compared.
        QObject::connect(view, &QObject::destroyed, [] { ui::state().log.push_back("view gone"); });
        const HWND hwnd = ui::state().windows.begin()->first;
        // On the heap because the reply arrives after this handler has returned; the reply
        // callback deletes it.
        auto *notify = new MethodChannel(HostFixture::appEnd(), "tavro.notify");
        notify->invokeMethod("show", EncodableMap{{"id", "c1"}},
                             [hwnd, notify](const MethodReply &) {
                                 // Posted rather than sent, so the window is closed from the
                                 // message loop and not in the middle of this callback.
                                 PostMessageW(hwnd, WM_CLOSE, 0, 0);
                                 delete notify;
                             });
    });
    poll.start();

    QCOMPARE(RunHost(HostFixture::project()), 0);
    QVERIFY(!ui::state().starved);
    QVERIFY(!view);
    // 16 is WM_CLOSE, whose default handling destroys the window. The icon is then deleted (2 is
    // NIM_DELETE) and the view released before the quit message is posted; COM and the window
    // class are given up after the loop.
    const std::vector<std::string> tail = {"DefWindowProcW 16", "DestroyWindow",
                                           "Shell_NotifyIconW 2", "view gone",
                                           "PostQuitMessage 0", "CoUninitialize",
                                           "UnregisterClassW"};
    auto log = logWithout(ui::state().log, "DefWindowProcW 130"); // WM_NCDESTROY
    log = logWithout(log, "FlashWindowEx");
    // Without this check a short log would put the iterator below before the beginning.
    QVERIFY(log.size() >= tail.size());
    QCOMPARE(std::vector<std::string>(log.end() - tail.size(), log.end()), tail);
    QVERIFY(ui::state().classes.empty());
    QCOMPARE(Win32Window::WindowCount(), 0u);
}

// Strict means that one unpaired surrogate empties the whole result, not just its own place. Input
// is limited to 32767 units, and longer text is cut, not refused.
void HostWindowTest::wideToUtf8Strict_data()
{
    QTest::addColumn<WideString>("text");
    QTest::addColumn<QByteArray>("utf8");
    const WideString pair = u"\U0001F600";
    QTest::newRow("empty") << WideString() << QByteArray();
    QTest::newRow("ascii") << WideString(u"--flag") << QByteArray("--flag");
    QTest::newRow("chinese") << WideString(u"消息") << QByteArray("消息");
    QTest::newRow("pair") << pair << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("lone high") << WideString(u"a") + WCHAR(0xD83D) << QByteArray();
    QTest::newRow("lone low") << WCHAR(0xDE00) + WideString(u"a") << QByteArray();
    QTest::newRow("swapped halves") << WideString{WCHAR(0xDE00), WCHAR(0xD83D)} << QByteArray();
    QTest::newRow("32767 units") << WideString(32767, u'x') << QByteArray(32767, 'x');
    QTest::newRow("longer: cut at 32767") << WideString(40000, u'x') << QByteArray(32767, 'x');
    // 32766 + 2 units is one too many. Cutting at 32767 would leave a lone high half, so the pair
    // is dropped whole and the text does not count as invalid.
    QTest::newRow("cut would split a pair")
        << WideString(32766, u'x') + pair << QByteArray(32766, 'x');
}

void HostWindowTest::wideToUtf8Strict()
{
    QFETCH(WideString, text);
    QFETCH(QByteArray, utf8);
    QCOMPARE(QByteArray::fromStdString(WideToUtf8Strict(text)), utf8);
}

// Unlike the strict conversion, these replace what is invalid with U+FFFD, EF BF BD in UTF-8, and
// keep the rest.
void HostWindowTest::lenientConversions()
{
    QCOMPARE(WideToUtf8(WideString(u"好") + WCHAR(0xD800)), std::string("好\xEF\xBF\xBD"));
    QVERIFY(Utf8ToWide("好\xFF") == WideString(u"好\uFFFD"));
    QVERIFY(Utf8ToWide("") == WideString());
    QCOMPARE(WideToUtf8(WideString()), std::string());
}

void HostWindowTest::programArguments()
{
    ui::reset();
    ui::state().commandLine = u"\"C:\\Program Files\\Tavro\\tavro_client.exe\" \"a b\" caf\u00e9 x";
    // Overwrites the final x, so the last argument is a lone low surrogate.
    ui::state().commandLine.back() = WCHAR(0xDC80); // an argument that is no valid UTF-16
    // The program name is left out, and the quotes keep "a b" together. The invalid argument
    // becomes an empty string but keeps its place, so the positions of the others do not shift.
    QCOMPARE(ProgramArguments(), (std::vector<std::string>{"a b", "café", ""}));
    ui::state().commandLine = u"tavro_client";
    QVERIFY(ProgramArguments().empty());
}

QTEST_MAIN(HostWindowTest)
#include "tst_host_window.moc"

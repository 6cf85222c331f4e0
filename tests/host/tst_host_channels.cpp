/*
 * Calls the tavro.notify and tavro.file_picker channels of a real host window and checks what the
 * host hands to the recorded Win32 layer. Calls go in through HostFixture, their replies come back
 * as MethodReply, and the side effects are read from ui::state(): tray records, window flashes,
 * file dialogs and a text log. That state is shared by the whole program, so it is reset and a new
 * window is created before every data row, which lets the tests compare exact call counts. The
 * tray click test also takes the application's end of the notify channel, to receive what the host
 * sends on its own.
 */
#include "host_fixture.h"
#include "notify_records.h"

using namespace fenra;

namespace {

// Reads up to the first NUL, so the fixed-size field must be terminated; whatever lies behind the
// terminator is not compared.
WideString fieldText(const WCHAR *field)
{
    return WideString(field);
}

// QString already holds UTF-16, so the units are copied as they are and a character outside the
// basic plane stays two units. The length is passed along, so the copy does not depend on a
// terminator.
WideString wide(const QString &text)
{
    return WideString(reinterpret_cast<const WCHAR *>(text.utf16()), size_t(text.size()));
}

} // namespace

class HostChannelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void showFillsTheBalloon_data();
    void showFillsTheBalloon();
    void silentBalloonAsksForNoSound_data();
    void silentBalloonAsksForNoSound();
    void trayIconIsAddedOnceAndRetriedAfterAFailure();
    void trayClicksSendOpened();
    void pickAnswersPathNameAndMime_data();
    void pickAnswersPathNameAndMime();
    void pickRecordAndFilters_data();
    void pickRecordAndFilters();
    void otherMethods_data();
    void otherMethods();

private:
    // Lives as long as the test object; only its window is replaced between rows.
    HostFixture f;
};

// Runs before every data row, not once per test function. The reset has to come first, because
// creating the window already writes to the shared state and a later reset would wipe that.
void HostChannelsTest::init()
{
    ui::reset();
    QVERIFY(f.create());
}

// Destroys the window before the next row resets the shared state. The tray icon test has by then
// dropped its window itself, so this must also work with none left.
void HostChannelsTest::cleanup()
{
    f.window.reset();
}

// A title that is missing, empty or not text falls back to "Tavro", while a missing body stays
// empty. The remaining rows pin down how long texts are cut to the fixed fields of the tray
// record.
void HostChannelsTest::showFillsTheBalloon_data()
{
    QTest::addColumn<EncodableValue>("arguments");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    // One character but two UTF-16 units, which is what the length limits below count.
    const QString emoji = QStringLiteral("\U0001F600");
    QTest::newRow("no arguments") << EncodableValue() << "Tavro" << "";
    QTest::newRow("empty title") << EncodableValue(EncodableMap{{"title", ""}, {"body", "hi"}})
                                 << "Tavro" << "hi";
    QTest::newRow("title not text") << EncodableValue(EncodableMap{{"title", 7}}) << "Tavro" << "";
    QTest::newRow("chinese") << EncodableValue(EncodableMap{{"title", "小明"}, {"body", "你好"}})
                             << "小明" << "你好";
    // The record has 64 units for the title and 256 for the body, and one of each is kept for the
    // terminator: 100 becomes 63 and 300 becomes 255.
    QTest::newRow("long texts cut")
        << EncodableValue(EncodableMap{{"title", QString(100, 't')}, {"body", QString(300, 'b')}})
        << QString(63, 't') << QString(255, 'b');
    // 62 units and the emoji make 64, one more than the 63 that fit. A plain cut would leave half
    // of the pair at the end, so the whole emoji goes and 62 units remain. The body does the same
    // at 254 + 2 against 255.
    QTest::newRow("cut never splits a pair")
        << EncodableValue(EncodableMap{{"title", QString(62, 't') + emoji},
                                       {"body", QString(254, 'b') + emoji}})
        << QString(62, 't') << QString(254, 'b');
    // 61 + 2 is exactly 63, so nothing may be cut here.
    QTest::newRow("pair that fits") << EncodableValue(EncodableMap{{"title", QString(61, 't') + emoji}})
                                    << QString(61, 't') + emoji << "";
}

void HostChannelsTest::showFillsTheBalloon()
{
    QFETCH(EncodableValue, arguments);
    QFETCH(QString, title);
    QFETCH(QString, body);
    auto reply = f.call("tavro.notify", "show", arguments);
    QVERIFY(reply);
    QCOMPARE(*reply, MethodReply::success(true));

    // The first show on a new window makes two tray calls, an add and then a modify. Both must
    // carry the complete record, so the loop checks them alike.
    QCOMPARE(ui::state().trayCalls.size(), size_t(2));
    for (const auto &[message, data] : ui::state().trayCalls) {
        // The size of the full NOTIFYICONDATAW in a 64-bit build.
        QCOMPARE(data.cbSize, DWORD(976));
        QCOMPARE(data.hWnd, f.hwnd());
        QCOMPARE(data.uID, 1u);
        // NIF_MESSAGE 1, NIF_ICON 2, NIF_TIP 4 and NIF_INFO 0x10 together; the shell ignores a
        // field whose flag is not set.
        QCOMPARE(data.uFlags, 0x17u);
        // WM_APP + 0x65, in the range Windows leaves to applications.
        QCOMPARE(data.uCallbackMessage, 0x8065u);
        QVERIFY(data.hIcon);
        QVERIFY(fieldText(data.szTip) == u"Tavro");
        QVERIFY(fieldText(data.szInfoTitle) == wide(title));
        QVERIFY(fieldText(data.szInfo) == wide(body));
        QCOMPARE(data.dwInfoFlags, NIIF_INFO);
        QCOMPARE(data.dwState, 0u);
    }
    QCOMPARE(ui::state().flashes.size(), size_t(1));
    const FLASHWINFO &flash = ui::state().flashes.front();
    QCOMPARE(flash.cbSize, 32u);
    QCOMPARE(flash.hwnd, f.hwnd());
    // FLASHW_TRAY 2 with FLASHW_TIMERNOFG 12: the taskbar button flashes until the window comes to
    // the foreground.
    QCOMPARE(flash.dwFlags, 14u);
    QCOMPARE(flash.uCount, 5u);
    // Zero selects the default cursor blink rate.
    QCOMPARE(flash.dwTimeout, 0u);
}

// Only a real boolean true mutes the balloon. The text "true" is not converted, so that row still
// expects the sound.
void HostChannelsTest::silentBalloonAsksForNoSound_data()
{
    QTest::addColumn<EncodableValue>("silent"); // null: no "silent" key
    QTest::addColumn<DWORD>("flags");
    QTest::newRow("no key sounds") << EncodableValue() << NIIF_INFO;
    QTest::newRow("false sounds") << EncodableValue(false) << NIIF_INFO;
    QTest::newRow("true is silent") << EncodableValue(true) << (NIIF_INFO | NIIF_NOSOUND);
    QTest::newRow("not a bool sounds") << EncodableValue("true") << NIIF_INFO;
}

void HostChannelsTest::silentBalloonAsksForNoSound()
{
    QFETCH(EncodableValue, silent);
    QFETCH(DWORD, flags);
    EncodableMap arguments{{"title", "t"}, {"body", "b"}};
    // The null row leaves the key out altogether instead of sending it with a null value.
    if (!silent.isNull())
        arguments.insert("silent", silent);
    QVERIFY(f.call("tavro.notify", "show", arguments));
    QCOMPARE(ui::state().trayCalls.size(), size_t(2));
    for (const auto &call : ui::state().trayCalls)
        QCOMPARE(call.second.dwInfoFlags, flags);
}

// Checks that the host remembers whether the icon was really added, not merely that it tried.
void HostChannelsTest::trayIconIsAddedOnceAndRetriedAfterAFailure()
{
    // Scripts the outcome of the first tray call only; the calls after it succeed.
    ui::state().trayResults = {FALSE};
    for (int i = 0; i < 3; ++i)
        QVERIFY(f.call("tavro.notify", "show", EncodableMap{{"id", "c1"}}));
    std::vector<DWORD> messages;
    for (const auto &call : ui::state().trayCalls)
        messages.push_back(call.first);
    // First show: the add fails, yet the modify is still sent. Second show: the add is tried again
    // and works, then the modify. Third show: the icon is there, so only a modify follows. That
    // makes five calls for three shows.
    QCOMPARE(messages, (std::vector<DWORD>{NIM_ADD, NIM_MODIFY, NIM_ADD, NIM_MODIFY, NIM_MODIFY}));
    QVERIFY(f.window->TrayIconAdded());
    // The window flashes for each show, including the one whose icon could not be added.
    QCOMPARE(ui::state().flashes.size(), size_t(3));

    // Destroying the window takes the icon down with the window it was added with.
    const HWND hwnd = f.hwnd();
    f.window.reset();
    QCOMPARE(ui::state().trayCalls.back().first, NIM_DELETE);
    QCOMPARE(ui::state().trayCalls.back().second.hWnd, hwnd);
    QCOMPARE(ui::state().trayCalls.back().second.uID, 1u);
}

// A click opens the notification shown last, so the steps at the end build on each other: each
// click depends on the shows and cancels before it, and the event numbers run on through the whole
// test.
void HostChannelsTest::trayClicksSendOpened()
{
    QList<EncodableValue> opened;
    // The application's end of the channel, so this handler receives what the host sends.
    MethodChannel notify(HostFixture::appEnd(), "tavro.notify");
    notify.setMethodCallHandler([&](const MethodCall &call, const MethodResult &) {
        QCOMPARE(call.method(), QStringLiteral("opened"));
        opened << call.arguments();
    });
    auto show = [&](EncodableMap arguments) {
        QVERIFY(f.call("tavro.notify", "show", arguments));
    };
    auto cancel = [&](const char *id) {
        QCOMPARE(*f.call("tavro.notify", "cancel", EncodableMap{{"id", id}}), MethodReply::success());
    };
    // Clicks and what each should send: the opened map, or nothing.
    auto click = [&](LPARAM event, std::optional<EncodableMap> expected) {
        // Cleared per click, so that the entries checked below come from this click alone.
        ui::state().log.clear();
        opened.clear();
        QCOMPARE(SendMessageW(f.hwnd(), kTrayCallbackMessage, 1, event), LRESULT(0));
        // Raising the window does not depend on having something to open: a left click or a
        // balloon click restores it even when no message is expected.
        const bool restores = event == LPARAM(WM_LBUTTONUP) || event == LPARAM(NIN_BALLOONUSERCLICK);
        // 9 is SW_RESTORE, which also brings back a minimized window.
        QCOMPARE(ui::logOf("ShowWindow"),
                 restores ? std::vector<std::string>{"ShowWindow 9"} : std::vector<std::string>{});
        QCOMPARE(ui::logOf("SetForegroundWindow").size(), size_t(restores ? 1 : 0));
        if (expected) {
            // The message reaches the handler through the event loop, after SendMessageW has
            // returned, so it has to be waited for.
            QTRY_COMPARE(opened.size(), 1);
            QCOMPARE(opened.front(), EncodableValue(*expected));
        } else {
            // A ping sent after the click arrives after anything the click sent.
            bool pinged = false;
            MethodChannel echo(f.window->ViewController()->engine()->messenger(), "fixture.echo");
            echo.invokeMethod("ping", {}, [&](const MethodReply &) { pinged = true; });
            QTRY_VERIFY(pinged);
            QVERIFY(opened.isEmpty());
        }
    };

    click(NIN_BALLOONUSERCLICK, std::nullopt); // nothing shown yet
    show({{"kind", "call"}, {"id", "incoming-call"}, {"title", "来电"}});
    // The id given to show comes back as the target. The event number grows only when something is
    // sent: the click before the first show used none, so this is win-1.
    click(NIN_BALLOONUSERCLICK, EncodableMap{{"kind", "call"}, {"target", "incoming-call"}, {"event", "win-1"}});
    // The click before did not use the notification up; the same one opens again under a new
    // number.
    click(WM_LBUTTONUP, EncodableMap{{"kind", "call"}, {"target", "incoming-call"}, {"event", "win-2"}});
    click(WM_MOUSEMOVE, std::nullopt);
    click(WM_RBUTTONUP, std::nullopt);
    // Cancelling a different id leaves the shown notification in place, and the next click still
    // opens it.
    cancel("another");
    click(WM_LBUTTONUP, EncodableMap{{"kind", "call"}, {"target", "incoming-call"}, {"event", "win-3"}});
    // The matching id clears it, so the click that follows sends nothing.
    cancel("incoming-call");
    click(WM_LBUTTONUP, std::nullopt);
    // An empty kind is sent as "message".
    show({{"id", "c9"}, {"kind", ""}});
    click(NIN_BALLOONUSERCLICK, EncodableMap{{"kind", "message"}, {"target", "c9"}, {"event", "win-4"}});
    // A notification without an id replaces c9 as the latest one but gives a click no target, so
    // nothing is sent.
    show({{"title", "no id"}});
    click(NIN_BALLOONUSERCLICK, std::nullopt);
    // Four clicks sent something; the others did not advance the counter.
    QCOMPARE(f.window->TrayEventCount(), uint64_t(4));
}

// The name is what follows the last slash or backslash, and the type comes from the extension of
// that name, in any letter case. An unknown extension falls back to a type that depends on the
// mode asked for.
void HostChannelsTest::pickAnswersPathNameAndMime_data()
{
    QTest::addColumn<EncodableValue>("arguments");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    const EncodableMap image{{"image", true}, {"camera", false}, {"gallery", true}};
    const EncodableMap file{{"image", false}};
    QTest::newRow("JPG in capitals") << EncodableValue(image) << "C:\\pics\\Photo.JPG" << "Photo.JPG" << "image/jpeg";
    QTest::newRow("png, chinese name") << EncodableValue(file) << "/home/u/照片.png" << "照片.png" << "image/png";
    QTest::newRow("jpeg") << EncodableValue(file) << "/a/b.jpeg" << "b.jpeg" << "image/jpeg";
    QTest::newRow("gif") << EncodableValue(file) << "/a/b.gif" << "b.gif" << "image/gif";
    QTest::newRow("webp") << EncodableValue(file) << "/a/b.WebP" << "b.WebP" << "image/webp";
    QTest::newRow("bmp") << EncodableValue(file) << "/a/b.bmp" << "b.bmp" << "image/bmp";
    QTest::newRow("txt") << EncodableValue(file) << "/a/notes.TXT" << "notes.TXT" << "text/plain";
    // The same file in both modes: image mode answers image/jpeg for an extension it does not
    // know, file mode application/octet-stream.
    QTest::newRow("tiff, image mode") << EncodableValue(image) << "/a/scan.tiff" << "scan.tiff" << "image/jpeg";
    QTest::newRow("tiff, file mode") << EncodableValue(file) << "/a/scan.tiff" << "scan.tiff" << "application/octet-stream";
    QTest::newRow("no extension") << EncodableValue(file) << "/a/README" << "README" << "application/octet-stream";
    // A dot at the start of the name does not begin an extension, so this is not a PNG.
    QTest::newRow("only a leading dot") << EncodableValue(file) << "/a/.png" << ".png" << "application/octet-stream";
    // The last dot of the path belongs to the folder; searching the whole path would find "2\data"
    // as the extension.
    QTest::newRow("dot in a folder only") << EncodableValue(file) << "C:\\v1.2\\data" << "data" << "application/octet-stream";
    // A value that is not a boolean counts as file mode, as do missing arguments.
    QTest::newRow("image not a bool") << EncodableValue(EncodableMap{{"image", "yes"}}) << "/a/x.zip" << "x.zip" << "application/octet-stream";
    QTest::newRow("no arguments") << EncodableValue() << "/a/x.zip" << "x.zip" << "application/octet-stream";
}

void HostChannelsTest::pickAnswersPathNameAndMime()
{
    QFETCH(EncodableValue, arguments);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, mime);
    // The recorded dialog returns this path as the user's choice.
    ui::state().dialogPath = wide(path);
    auto reply = f.call("tavro.file_picker", "pick", arguments);
    QVERIFY(reply);
    QCOMPARE(*reply, MethodReply::success(EncodableMap{{"path", path}, {"name", name}, {"mime", mime}}));
}

// The filter is a list of label and pattern pairs. Image mode puts the picture pair first and
// keeps the one for all files behind it; arguments that are not a map give file mode.
void HostChannelsTest::pickRecordAndFilters_data()
{
    QTest::addColumn<EncodableValue>("arguments");
    QTest::addColumn<std::vector<WideString>>("filter");
    const std::vector<WideString> all{u"所有文件", u"*.*"};
    QTest::newRow("image") << EncodableValue(EncodableMap{{"image", true}})
                           << std::vector<WideString>{u"图片", u"*.png;*.jpg;*.jpeg;*.gif;*.webp;*.bmp",
                                                      u"所有文件", u"*.*"};
    QTest::newRow("file") << EncodableValue(EncodableMap{{"image", false}}) << all;
    QTest::newRow("not a map") << EncodableValue(true) << all;
}

void HostChannelsTest::pickRecordAndFilters()
{
    QFETCH(EncodableValue, arguments);
    QFETCH(std::vector<WideString>, filter);
    ui::state().dialogPath.reset(); // cancelled
    auto reply = f.call("tavro.file_picker", "pick", arguments);
    QVERIFY(reply);
    // Cancelling is no error: the reply is a success without a value.
    QCOMPARE(*reply, MethodReply::success());
    QCOMPARE(ui::state().dialogs.size(), size_t(1));
    const ui::DialogCall &dialog = ui::state().dialogs.front();
    // The size of OPENFILENAMEW in a 64-bit build.
    QCOMPARE(dialog.record.lStructSize, DWORD(152));
    QCOMPARE(dialog.record.hwndOwner, f.hwnd());
    QCOMPARE(dialog.record.nMaxFile, DWORD(32768));
    // The index counts from one, so the first pair is preselected: pictures in image mode.
    QCOMPARE(dialog.record.nFilterIndex, DWORD(1));
    QCOMPARE(dialog.record.Flags, OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR);
    QVERIFY(!dialog.record.lpstrTitle && !dialog.record.lpstrInitialDir && !dialog.record.lpstrDefExt);
    // The dialog takes text already in the buffer as the initial file name, so it has to start out
    // zeroed.
    QVERIFY(dialog.bufferZeroed);
    QVERIFY(dialog.filter == filter);
}

void HostChannelsTest::otherMethods_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("method");
    QTest::addColumn<MethodReply>("reply");
    QTest::newRow("requestPermission") << "tavro.notify" << "requestPermission" << MethodReply::success(true);
    QTest::newRow("bind") << "tavro.notify" << "bind" << MethodReply::success();
    // Succeeds even without an id and with nothing shown.
    QTest::newRow("cancel") << "tavro.notify" << "cancel" << MethodReply::success();
    QTest::newRow("unknown notify method") << "tavro.notify" << "dismiss" << MethodReply::notImplemented();
    // This name is used only from the host to the application; called the other way it is unknown.
    QTest::newRow("opened is not served") << "tavro.notify" << "opened" << MethodReply::notImplemented();
    QTest::newRow("unknown picker method") << "tavro.file_picker" << "pickMany" << MethodReply::notImplemented();
}

void HostChannelsTest::otherMethods()
{
    QFETCH(QString, channel);
    QFETCH(QString, method);
    QFETCH(MethodReply, reply);
    // Comparing optionals makes a call that got no reply fail as well.
    QCOMPARE(f.call(channel, method), std::optional<MethodReply>(reply));
    QVERIFY(ui::state().trayCalls.empty());
    QVERIFY(ui::state().dialogs.empty());
}

QTEST_MAIN(HostChannelsTest)
#include "tst_host_channels.moc"

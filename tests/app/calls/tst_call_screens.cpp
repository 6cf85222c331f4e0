// The call screens over a session's call state: the layout and texts by state, the controls
// and the clock through the screens' state, the picture-in-picture drag, the video bands on
// short windows, and the screens themselves in an offscreen window (keys, clicks, a drag).
// With TAVRO_SCREENSHOT_DIR set, every layout is saved there, light and dark, narrow and wide.
#include "app_harness.h"
#include "appearance/appearance.h"
#include "appearance/tavro_theme.h"
#include "calls/call_screen.h"
#include "screens/tavro_app_state.h"
#include "social_fixture.h"

#include <webrtc/fake/fake_webrtc.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tavro;
using namespace tavro::test;
using Layout = CallScreenState::Layout;

namespace {

// The three call shapes that callObject can build. The rows of controls_data carry the value as an
// int, and controls() casts it back.
enum class Side { Incoming, Outgoing, Answered };

// Builds the object that CallState takes as its active call. Incoming is ringing with the peer
// state "invited", Outgoing is ringing with is_caller true, and Answered is active with is_caller
// false, so it stands for a call taken on this side. The id is fixed, because the prepared replies
// and posted() use paths with "call-1".
QJsonObject callObject(Side side, bool video, const QString &caller = "bob")
{
    const bool isCaller = side == Side::Outgoing;
    return QJsonObject{{"call_id", "call-1"},
                       {"status", side == Side::Answered ? "active" : "ringing"},
                       {"media", video ? "video" : "audio"},
                       {"is_caller", isCaller},
                       {"caller_public_id", caller},
                       {"conversation_id", "c1"},
                       {"peer_state", side == Side::Incoming ? "invited" : "joined"}};
}

// A signed-in session with its own call engine over the fake media platform, and the call
// screens' state over it. Calls are put straight into the call state; the call routes answer.
struct ScreenFixture : SocialFixture {
    // The order of these members matters. The engine keeps a pointer to the platform, and members
    // are destroyed in reverse, so the platform is still there when the engine goes.
    webrtc::fake::FakePlatform platform;
    CallEngine engine{&platform};
    CallScreenState screen;

    ScreenFixture()
    {
        // The base fixture's controller is destroyed before the new one is built; the assignment
        // alone would have both alive for a moment. The new one differs in that it drives this
        // fixture's engine.
        social.reset();
        social = std::make_unique<SocialController>(
            *auth, nullptr,
            SocialController::Dependencies{&clock, home.path() + "/drafts", temp.path(), &diagnostics, nullptr, &engine});
        // Answers for the requests the controls send. The paths carry the id from callObject, so
        // both must change together.
        for (const char *action : {"signal", "hangup", "answer"})
            reply(QStringLiteral("POST /calls/call-1/%1").arg(action), 200, {{"ok", true}});
        screen.setSocial(social.get());
    }
    ~ScreenFixture()
    {
        // The screen state lets go of the controller while it still exists. The screen itself is a
        // member and is destroyed only after this body has run.
        screen.setSocial(nullptr);
        social.reset(); // before the engine it drives
    }

    CallState &call() { return *social->call(); }
    // Replaces both the call and its status text, so a call without a status also clears the text
    // of the step before. Flags a test has set earlier, such as minimised or remote media, are
    // kept and go out with the same flush.
    void hold(const QJsonObject &object, const QString &status = {})
    {
        call().setActiveCall(object);
        call().setCallStatusText(status);
        call().flush();
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The bodies sent to one action of the call. An empty list is how a test shows that a control
    // did its work without telling the server.
    QList<QJsonObject> posted(const QString &action)
    {
        QList<QJsonObject> out;
        for (const HttpRequest &r : requestsTo("/calls/call-1/" + action))
            out.append(bodyOf(r));
        return out;
    }
};

// A single-coloured frame to stand for a camera picture. The frame must be mapped before bits()
// gives usable memory, and the image must not be used after unmap().
QVideoFrame solidFrame(QSize size, QColor colour)
{
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_BGRA8888));
    frame.map(QVideoFrame::WriteOnly);
    // The image draws straight into the frame's memory without a copy. It takes the frame's own
    // line length, since a line may be longer than width times 4 bytes. ARGB32 matches BGRA8888
    // byte for byte on little-endian machines.
    QImage image(frame.bits(0), size.width(), size.height(), frame.bytesPerLine(0), QImage::Format_ARGB32);
    image.fill(colour);
    frame.unmap();
    return frame;
}

// The call screen and the minimised banner in an offscreen window, as the home shell lays
// them: the banner at the top, the screen over everything.
struct ScreenWindow {
    Appearance appearance;
    TavroTheme theme;
    QQmlEngine engine;
    QQuickWindow window;
    // Declared last and so destroyed first, while the window, the engine and the theme it uses
    // still exist.
    std::unique_ptr<QQuickItem> root;

    ScreenWindow(CallScreenState *screen, QSize size, bool dark = false)
    {
        registerTavroQmlTypes(&engine);
        theme.setAppearance(&appearance);
        theme.setSystemDark(dark);
        // settle() runs only a few rounds of events and would not wait for an animation to end, so
        // positions and visibility have to change at once.
        theme.setReduceMotion(true);
        TavroTheme::provide(&engine, &theme);
        window.resize(size);
        QQmlComponent component(&engine);
        // The screen is a required property, so the object can only be created with its initial
        // value given; a plain create() would fail. The children name it as root.screen, because a
        // bare "screen" inside them would mean their own property.
        component.setData("import QtQuick\nimport Tavro\n"
                          "TavroBackdrop { id: root; required property CallScreenState screen\n"
                          "  MinimizedCallBar { width: root.width; screen: root.screen }\n"
                          "  CallScreen { anchors.fill: parent; screen: root.screen } }",
                          QUrl("qrc:/call_screens_test.qml"));
        root.reset(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{"screen", QVariant::fromValue(screen)}})));
        // An error in the QML leaves root null. Stopping here prints the component's own message
        // instead of a crash on the next line.
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        root->setParentItem(window.contentItem());
        root->setSize(size);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not exposed");
        settle();
    }
    // Several rounds of events, because handling one can queue another. Grabbing the window then
    // renders a frame, which brings the layout up to date before items are looked up or measured;
    // the picture itself is dropped.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        window.grabWindow();
    }
    QQuickItem *find(const QString &key) { return AppHarness::findIn(window.contentItem(), key); }
    bool shows(const QString &key) { return find(key) != nullptr; }
    // The marker keeps an item that is not shown apart from one that is shown with an empty text,
    // and it is easy to spot in a failed comparison.
    QString textOf(const QString &key)
    {
        QQuickItem *item = find(key);
        return item ? item->property("text").toString() : QStringLiteral("<hidden>");
    }
    QPoint centre(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }
    // The press goes to the window at the centre of the item, not to the item itself, so anything
    // lying on top of it would take the click, as it would for a user.
    void click(const QString &key)
    {
        settle();
        QQuickItem *item = find(key);
        QVERIFY2(item, qPrintable("no visible control " + key));
        const QPoint at = centre(item);
        // On a short window a control can exist and still lie beyond the edge, where a click
        // reaches nothing. The check says so at once instead of leaving a puzzling failure later.
        QVERIFY2(window.contentItem()->contains(at), qPrintable(key + " is outside the window"));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
    void screenshot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        settle();
        window.grabWindow().save(dir + "/" + name + ".png");
    }
};

} // namespace

// videoBands needs no call at all, the tests after it drive CallScreenState through a
// ScreenFixture, and the last two add a ScreenWindow to press and measure real items. Fixtures are
// local to the test methods, so no call, clock or box position carries over from one row to the
// next.
class TestCallScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The stage takes what the header and the control bar leave, and never less than 180 px,
    // also on a window shorter than that.
    void videoBands_data()
    {
        QTest::addColumn<qreal>("window");
        QTest::addColumn<qreal>("top");
        QTest::addColumn<qreal>("bottom");
        QTest::addColumn<qreal>("stage");
        // The header takes 84 and the controls 196, together 280, so 900 leaves 620. Insets of 24
        // and 16 take 40 more and leave 580. A window of 460 leaves exactly 180; 400 would leave
        // 120 and is raised to 180.
        QTest::newRow("tall") << 900.0 << 0.0 << 0.0 << 620.0;
        QTest::newRow("with insets") << 900.0 << 24.0 << 16.0 << 580.0;
        QTest::newRow("exactly 180 left") << 460.0 << 0.0 << 0.0 << 180.0;
        QTest::newRow("short: stays 180") << 400.0 << 0.0 << 0.0 << 180.0;
        QTest::newRow("shorter than the stage itself") << 120.0 << 0.0 << 0.0 << 180.0;
        QTest::newRow("no window yet") << 0.0 << 0.0 << 0.0 << 180.0;
    }
    void videoBands()
    {
        QFETCH(qreal, window);
        QFETCH(qreal, top);
        QFETCH(qreal, bottom);
        QFETCH(qreal, stage);
        // Only the stage has a lower limit, and the other two bands never shrink to make room for
        // it. The sum can therefore exceed the window: at 400 the bands still add up to 84 + 180 +
        // 196 = 460.
        const CallVideoBands bands = CallScreenState::videoBands(window, top, bottom);
        QCOMPARE(bands.header, top + 84);
        QCOMPARE(bands.controls, bottom + 196);
        QCOMPARE(bands.stage, stage);
    }

    // What each state of a call shows: the layout, the status line, the end button's caption,
    // the clock, and the banner that stands for a minimised call.
    void layoutAndTexts_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("media");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("banner");
        const int none = int(Layout::None), incoming = int(Layout::Incoming), audio = int(Layout::Audio),
                  video = int(Layout::Video);
        // Without a status text the line falls back to a default chosen by the direction of the
        // call, its media and whether it was answered. The rows without a status cover these
        // defaults one by one.
        QTest::newRow("incoming video, no status yet")
            << callObject(Side::Incoming, true) << QString() << false << QString() << false << incoming
            << "邀请你进行视频通话…" << "" << "bob · 来电振铃中（点击恢复全屏）";
        QTest::newRow("incoming voice with its status")
            << callObject(Side::Incoming, false) << "收到 bob 的语音来电" << false << QString() << false << incoming
            << "收到 bob 的语音来电" << "" << "bob · 来电振铃中（点击恢复全屏）";
        // Minimising empties the layout and the status line, but the banner text is the same as in
        // the full-screen row above, so it does not depend on the banner being visible.
        QTest::newRow("incoming, minimised")
            << callObject(Side::Incoming, false) << "收到 bob 的语音来电" << false << QString() << true << none
            << "" << "" << "bob · 来电振铃中（点击恢复全屏）";
        QTest::newRow("outgoing voice before the answer")
            << callObject(Side::Outgoing, false) << QString() << false << QString() << false << audio
            << "正在呼叫…" << "取消呼叫" << "bob · 正在连接（点击恢复全屏）";
        QTest::newRow("outgoing video before the answer")
            << callObject(Side::Outgoing, true) << "正在视频呼叫对方，等待接听…" << false << QString() << false << video
            << "正在视频呼叫对方，等待接听…" << "取消呼叫" << "bob · 正在连接（点击恢复全屏）";
        QTest::newRow("answered voice, no status")
            << callObject(Side::Answered, false) << QString() << false << QString() << false << audio
            << "语音通话中" << "挂断" << "bob · 正在连接（点击恢复全屏）";
        // A voice call keeps its status text on the line when media is up; the clock has a text of
        // its own in that layout.
        QTest::newRow("answered voice, media up")
            << callObject(Side::Answered, false) << "通话中（已接通对端实时语音）" << true << QString() << false << audio
            << "通话中（已接通对端实时语音）" << "挂断" << "bob · 00:00（点击恢复全屏）";
        QTest::newRow("video connecting, no status")
            << callObject(Side::Answered, true) << QString() << false << QString() << false << video
            << "正在连接视频…" << "挂断" << "bob · 正在连接（点击恢复全屏）";
        // Here the given status text is not shown: once media is up, the line of a video call
        // belongs to the clock and the name of the main view.
        QTest::newRow("video with media: the clock and the main view")
            << callObject(Side::Answered, true) << "通话中（实时媒体已建立）" << true << QString() << false << video
            << "00:00 · 主画面：对方" << "挂断" << "bob · 00:00（点击恢复全屏）";
        // The quality note takes the line before both the status text and the clock, while the
        // banner goes on showing the clock.
        QTest::newRow("video with a quality note")
            << callObject(Side::Answered, true) << "通话网络波动，正在尝试恢复…" << true << "网络不稳定，正在重新连接…"
            << false << video << "网络不稳定，正在重新连接…" << "挂断" << "bob · 00:00（点击恢复全屏）";
        QTest::newRow("video minimised")
            << callObject(Side::Answered, true) << QString() << true << QString() << true << none << "" << "挂断"
            << "bob · 00:00（点击恢复全屏）";
    }
    void layoutAndTexts()
    {
        QFETCH(QJsonObject, object);
        QFETCH(QString, status);
        QFETCH(bool, media);
        QFETCH(QString, quality);
        QFETCH(bool, minimized);
        QFETCH(int, layout);
        QFETCH(QString, line);
        QFETCH(QString, end);
        QFETCH(QString, banner);
        ScreenFixture f;
        // Without a call there is neither a screen nor a banner. This is checked first, so the
        // values below are known to come from the row.
        QCOMPARE(f.screen.layout(), Layout::None);
        QVERIFY(!f.screen.minimizedBar());
        f.call().setRemoteMediaConnected(media);
        f.call().setCallQualityText(quality);
        f.call().setCallMinimized(minimized);
        f.hold(object, status);
        QCOMPARE(f.screen.layout(), Layout(layout));
        // With a call present, exactly one of the two shows: the full screen or the banner.
        QCOMPARE(f.screen.covering(), !minimized);
        QCOMPARE(f.screen.minimizedBar(), minimized);
        QCOMPARE(f.screen.statusLine(), line);
        if (!end.isEmpty()) // the incoming layout has no end button
            QCOMPARE(f.screen.endLabel(), end);
        QCOMPARE(f.screen.durationShown(), media);
        QCOMPARE(f.screen.bannerText(), banner);
        QCOMPARE(f.screen.peerName(), QStringLiteral("bob"));
        QCOMPARE(f.screen.incomingChip(), object.value("media") == "video" ? "视频来电" : "语音来电");
    }

    void peerInitial_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("latin, lower case") << "bob" << "B";
        // Blanks are removed before the first letter is taken, and a name with nothing left gives
        // a question mark.
        QTest::newRow("blanks around") << "  émile " << "É";
        QTest::newRow("only blanks") << "   " << "?";
        // The first four bytes are U+10428, a small letter that fills two QChars; its capital is
        // U+10400. Taking only the first QChar would give half a surrogate pair.
        QTest::newRow("outside the basic plane") << QString::fromUtf8("\xF0\x90\x90\xA8x") << QString::fromUtf8("\xF0\x90\x90\x80");
        QTest::newRow("Chinese") << "小明" << "小";
    }
    void peerInitial()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        ScreenFixture f;
        // The call is incoming so that the caller, whose name the row sets, is the peer.
        f.hold(callObject(Side::Incoming, true, name));
        QCOMPARE(f.screen.initial(), initial);
    }

    // Each control starts its operation; the screens show the outcome.
    void controls_data()
    {
        // The control column is a method name, called by name in controls(). An empty "posted"
        // column means that neither a signal nor a hangup may be sent.
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("posted");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("mute") << "toggleMute" << int(Side::Answered) << "麦克风已静音" << "" << QJsonObject();
        // The camera's state travels as a signal of type "ice" whose candidate is a small JSON
        // text, so the exact string is part of what the peer has to understand.
        QTest::newRow("camera off tells the peer")
            << "toggleCamera" << int(Side::Answered) << "摄像头已关闭" << "signal"
            << QJsonObject{{"type", "ice"}, {"candidate", "{\"tavro_cam\":\"off\"}"}};
        QTest::newRow("to voice") << "switchToAudio" << int(Side::Answered) << "已切换为语音通话" << "signal"
                                  << QJsonObject{{"type", "mode"}, {"payload", "audio"}};
        QTest::newRow("flip with one camera") << "flipCamera" << int(Side::Answered) << "当前设备不支持切换前后摄像头" << ""
                                              << QJsonObject();
        QTest::newRow("system audio")
            << "toggleSpeaker" << int(Side::Answered) << "当前浏览器不支持切换听筒/扬声器，请使用系统音频输出控制" << ""
            << QJsonObject();
        // The same control sends a different reason depending on the call: "ended" once it is
        // active, "cancel" while our own call is still ringing.
        QTest::newRow("end after the answer") << "hangUp" << int(Side::Answered) << "通话已结束" << "hangup"
                                              << QJsonObject{{"reason", "ended"}};
        QTest::newRow("cancel before the answer") << "hangUp" << int(Side::Outgoing) << "已取消呼叫" << "hangup"
                                                  << QJsonObject{{"reason", "cancel"}};
        QTest::newRow("reject") << "reject" << int(Side::Incoming) << "已拒绝来电" << "answer"
                                << QJsonObject{{"accept", false}};
    }
    void controls()
    {
        QFETCH(QString, control);
        QFETCH(int, side);
        QFETCH(QString, status);
        QFETCH(QString, posted);
        QFETCH(QJsonObject, body);
        ScreenFixture f;
        // All rows use a video call, since the camera controls and the switch to voice have
        // nothing to act on in a voice call.
        f.hold(callObject(Side(side), true));
        // Rejecting needs an argument, so it is called directly. The other controls take none, and
        // invokeMethod returns false if the name in the row matches no method that can be invoked.
        if (control == u"reject")
            f.screen.answer(false);
        else
            QVERIFY(QMetaObject::invokeMethod(&f.screen, qPrintable(control)));
        // The operations may finish only after some events have run, so the comparison is repeated
        // until it holds or times out.
        QTRY_COMPARE(f.call().callStatusText(), status);
        if (!posted.isEmpty())
            QTRY_COMPARE(f.posted(posted), (QList<QJsonObject>{body}));
        else
            QVERIFY(f.posted("signal").isEmpty() && f.posted("hangup").isEmpty());
        if (control == u"toggleMute")
            QCOMPARE(f.screen.muteLabel(), QStringLiteral("已静音"));
        if (control == u"toggleCamera")
            QCOMPARE(f.screen.cameraLabel(), QStringLiteral("开摄像头"));
        if (control == u"switchToAudio")
            QCOMPARE(f.screen.layout(), Layout::Audio);
        if (control == u"hangUp" || control == u"reject")
            QCOMPARE(f.screen.layout(), Layout::None);
    }

    // Minimising, restoring and swapping change only the view.
    void viewToggles()
    {
        ScreenFixture f;
        f.hold(callObject(Side::Answered, true));
        QCOMPARE(f.screen.pipCaption(), QStringLiteral("点击切换画面"));
        f.screen.swapVideos();
        QVERIFY(f.screen.swapped());
        QCOMPARE(f.screen.pipCaption(), QStringLiteral("点击切回对方"));
        f.call().setRemoteMediaConnected(true);
        f.call().flush();
        // The media flag is set by hand and the test clock does not move, so the time stays at
        // 00:00 and only the name of the main view changes with the swap.
        QCOMPARE(f.screen.statusLine(), QStringLiteral("00:00 · 主画面：我方"));
        f.screen.minimize();
        QCOMPARE(f.screen.layout(), Layout::None);
        QVERIFY(f.screen.minimizedBar());
        f.screen.restore();
        QCOMPARE(f.screen.layout(), Layout::Video);
        QVERIFY(!f.screen.minimizedBar());
        // A voice call has no videos to swap.
        f.hold(callObject(Side::Answered, false));
        // The flag is still true from the video call. If this swap took effect it would turn
        // false, so the next check really shows that the call was ignored.
        f.screen.swapVideos();
        QVERIFY(f.screen.swapped()); // unchanged by the voice call
        QVERIFY(f.requestsTo("/calls/call-1/signal").isEmpty());
    }

    // The box follows the pointer: its offset counts from the right edge, so a drag to the
    // right makes it smaller and a drag down larger; the controller keeps it on the stage.
    void pipDrag_data()
    {
        QTest::addColumn<QPointF>("drag");
        QTest::addColumn<QSizeF>("stage");
        QTest::addColumn<QPointF>("offset");
        // The box starts at 16 from the right and 16 from the top. Going 30 left and 20 down gives
        // 16 + 30 = 46 and 16 + 20 = 36; going 5 right and 4 up gives 11 and 12.
        QTest::newRow("left and down") << QPointF(-30, 20) << QSizeF(800, 500) << QPointF(46, 36);
        QTest::newRow("right and up") << QPointF(5, -4) << QSizeF(800, 500) << QPointF(11, 12);
        // The last three rows pass the limits: 16 - 200 is held at 8, 16 + 2000 at 600 on a stage
        // 800 wide, and 16 + 900 at 12 on a stage 180 high.
        QTest::newRow("far right: the edge margin") << QPointF(200, 0) << QSizeF(800, 500) << QPointF(8, 16);
        QTest::newRow("far left: inside the stage") << QPointF(-2000, 0) << QSizeF(800, 500) << QPointF(600, 16);
        QTest::newRow("far down on the smallest stage") << QPointF(0, 900) << QSizeF(800, 180) << QPointF(16, 12);
    }
    void pipDrag()
    {
        QFETCH(QPointF, drag);
        QFETCH(QSizeF, stage);
        QFETCH(QPointF, offset);
        ScreenFixture f;
        f.hold(callObject(Side::Answered, true));
        // The arguments are a movement, not a position, followed by the current size of the stage,
        // which sets how far the box may go.
        f.screen.dragPip(drag.x(), drag.y(), stage.width(), stage.height());
        QCOMPARE(QPointF(f.screen.pipRight(), f.screen.pipTop()), offset);
    }

    // The clock starts with the first media report and is not restarted by later ones; it
    // shows nowhere before.
    void clock_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("just connected") << 0 << "00:00";
        QTest::newRow("after 7 s") << 7 << "00:07";
        QTest::newRow("after 61 s") << 61 << "01:01";
        // Minutes do not roll over into hours: 3725 s is 62 times 60 plus 5.
        QTest::newRow("after 3725 s") << 3725 << "62:05";
    }
    void clock()
    {
        QFETCH(int, seconds);
        QFETCH(QString, shown);
        ScreenFixture f;
        f.hold(callObject(Side::Answered, false));
        // The text is already "00:00" before media is up, so durationShown is what decides whether
        // a clock may appear.
        QVERIFY(!f.screen.durationShown());
        QCOMPARE(f.screen.duration(), QStringLiteral("00:00"));
        f.social->handleCallConnectionState(call::ConnectionState::Connected);
        QVERIFY(f.screen.durationShown());
        // Half the time passes before the second report and the rest after it. With 61 s that is
        // 30.5 s each, so a restart would show 00:30 instead of 01:01.
        f.clock.advance(qint64(seconds) * 1000 / 2);
        f.social->handleCallConnectionState(call::ConnectionState::Completed); // not a restart
        f.clock.advance(qint64(seconds) * 1000 - qint64(seconds) * 1000 / 2);
        QCOMPARE(f.screen.duration(), shown);
        QCOMPARE(f.screen.bannerText(), "bob · " + shown + "（点击恢复全屏）");
    }

    // The video stage follows the call: the engine gets the note and the initial, the view
    // shows them; minimised or ended, the stage goes.
    void stageFollowsTheCall()
    {
        ScreenFixture f;
        // Preparing the local media is a coroutine. waitFor runs the event loop until it has
        // finished, so the media is ready before the call appears.
        QCoro::waitFor(f.engine.prepareLocal(true));
        f.hold(callObject(Side::Answered, true, "bob"), "对方已接听，正在建立实时媒体…");
        QVERIFY(f.screen.stage()->present());
        QCOMPARE(f.screen.stage()->noteText(), QStringLiteral("对方已接听，正在建立实时媒体…"));
        QCOMPARE(f.screen.stage()->noteInitial(), QStringLiteral("B"));
        f.call().setRemoteCameraOff(true);
        f.call().flush();
        // The note about the peer's camera takes the place of the status text, which has not
        // changed.
        QCOMPARE(f.screen.stage()->noteText(), QStringLiteral("对方已关闭摄像头"));
        f.screen.minimize();
        QVERIFY(!f.screen.stage()->present());
        f.screen.restore();
        QVERIFY(f.screen.stage()->present());
        f.screen.dragPip(-20, 10, 800, 500);
        // The stage view repeats the offset held by the controller: 16 + 20 from the right and 16
        // + 10 from the top.
        QCOMPARE(f.screen.stage()->pipRight(), 36.0);
        QCOMPARE(f.screen.stage()->pipTop(), 26.0);
    }

    // The screens in a window: each layout under its key with its controls, the controls
    // pressed with the mouse, the box dragged, and the stage kept at 180 px on a short window.
    void screensInAWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("narrow-light") << QSize(420, 760) << false;
        QTest::newRow("narrow-dark") << QSize(420, 760) << true;
        QTest::newRow("wide-light") << QSize(1100, 700) << false;
        QTest::newRow("wide-dark") << QSize(1100, 700) << true;
        // With a height of 420 this window is below the 460 that the three bands need, so its run
        // ends after the check of the stage height.
        QTest::newRow("short-light") << QSize(640, 420) << false;
    }
    void screensInAWindow()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        ScreenFixture f;
        ScreenWindow w(&f.screen, size, dark);
        QVERIFY(!w.shows("callScreen") && !w.shows("minimizedCallBanner"));

        // Ringing here: the incoming layout.
        f.hold(callObject(Side::Incoming, true, "bob"), "收到 bob 的视频来电");
        w.settle();
        QVERIFY(w.shows("callFullscreenIncoming"));
        QCOMPARE(w.textOf("callPeerName"), QStringLiteral("bob"));
        QCOMPARE(w.textOf("callStatusText"), QStringLiteral("收到 bob 的视频来电"));
        QVERIFY(w.shows("callAcceptButton") && w.shows("callRejectButton") && w.shows("callMinimizeButton"));
        w.screenshot("call-incoming-" + tag);

        // Minimised: the banner alone; its tap brings the screen back.
        w.click("callMinimizeButton");
        QVERIFY(!w.shows("callScreen"));
        QCOMPARE(w.textOf("minimizedCallText"), QStringLiteral("bob · 来电振铃中（点击恢复全屏）"));
        w.screenshot("call-minimized-" + tag);
        w.click("restoreCallButton");
        QVERIFY(w.shows("callFullscreenIncoming"));

        // Answered as a voice call.
        f.hold(callObject(Side::Answered, false, "bob"), QString());
        f.social->handleCallConnectionState(call::ConnectionState::Connected);
        // 65 s give 01:05. The test clock is not advanced again, so the video step further down
        // expects the same time, which also shows that the change of call did not restart it.
        f.clock.advance(65'000);
        w.settle();
        QVERIFY(w.shows("callFullscreenAudio"));
        QCOMPARE(w.textOf("callDurationText"), QStringLiteral("01:05"));
        QVERIFY(w.shows("callMuteButton") && w.shows("callSpeakerButton") && w.shows("callEndButton"));
        QVERIFY(!w.shows("callCameraButton"));
        w.click("callMuteButton");
        QTRY_VERIFY(f.call().micMuted());
        w.settle();
        w.screenshot("call-audio-" + tag);

        // A video call with the local camera in the box.
        QCoro::waitFor(f.engine.prepareLocal(true));
        // hold() sets only the call and its status, so the mute from the voice step is taken back
        // by hand.
        f.call().setMicMuted(false);
        f.hold(callObject(Side::Answered, true, "bob"), "通话中（实时媒体已建立）");
        // The track exists because prepareLocal(true) ran above; first() must not be called on an
        // empty list.
        const webrtc::TrackPtr camera = f.engine.localStream()->videoTracks().first();
        // Signals are public in Qt, so the test can send a frame as if the camera had delivered
        // it.
        Q_EMIT camera->frame(solidFrame({320, 240}, QColor(40, 160, 200)));
        w.settle();
        QVERIFY(w.shows("callFullscreenVideo"));
        QCOMPARE(w.textOf("callStatusText"), QStringLiteral("01:05 · 主画面：对方"));
        for (const char *key : {"callMuteButton", "callCameraButton", "callFlipCameraButton",
                                "callSwitchAudioButton", "callEndButton", "callHeaderSwapButton", "callPipTouchTarget"})
            QVERIFY2(w.shows(key), key);
        // What remains of the height after header and controls: 760 gives 480 and 700 gives 420,
        // while 420 would give 140 and is held at 180.
        QCOMPARE(w.find("callVideoStage")->height(), qMax(180.0, size.height() - 84.0 - 196.0));
        if (size.height() < 84 + 180 + 196) // the control bar is cut off; its end button with it
            return;
        w.screenshot("call-video-" + tag);

        // Tap on the box swaps; a drag moves it with the pointer.
        w.click("callPipTouchTarget");
        QVERIFY(f.social->callVideoSwapped());
        QCOMPARE(w.textOf("callStatusText"), QStringLiteral("01:05 · 主画面：我方"));
        QQuickItem *pip = w.find("callPipTouchTarget");
        // The starting point is kept, as every later position of the pointer and of the box is
        // measured from it.
        const QPoint from = w.centre(pip);
        QTest::mousePress(&w.window, Qt::LeftButton, {}, from);
        // Each step goes 10 px left and 8 px down, so the fourth ends at (-40, 32), exactly where
        // the button is released.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(&w.window, from + QPoint(-10 * step, 8 * step));
        QTest::mouseRelease(&w.window, Qt::LeftButton, {}, from + QPoint(-40, 32));
        w.settle();
        QVERIFY(f.social->callVideoSwapped()); // a drag is no tap
        QCOMPARE(f.social->callPipOffset(), QPointF(16 + 40, 16 + 32));
        // The same item has moved by as much as the pointer, so the offset in the controller and
        // the place on the screen agree.
        QCOMPARE(w.centre(pip), from + QPoint(-40, 32));

        w.click("callEndButton");
        // The whole list is compared, so a second hangup request would fail the test as well.
        QTRY_COMPARE(f.posted("hangup"), (QList<QJsonObject>{{{"reason", "ended"}}}));
        w.settle();
        QVERIFY(!w.shows("callScreen"));
    }

    // On a window too short for the three bands the stage keeps its 180 px and the control
    // bar is cut off at the bottom edge instead of overlapping the stage.
    void shortWindowClipsTheControls()
    {
        ScreenFixture f;
        // At 360 px the header and controls would leave 80 for the stage, well below its limit.
        ScreenWindow w(&f.screen, QSize(600, 360));
        f.hold(callObject(Side::Answered, true));
        w.settle();
        QQuickItem *stage = w.find("callVideoStage");
        QVERIFY(stage);
        QCOMPARE(stage->height(), 180.0);
        QQuickItem *controls = w.find("callVideoControls");
        // An empty point is the item's top left corner. The controls start at 264 and need 196, so
        // they reach 460 and the lowest 100 px fall outside the window.
        QCOMPARE(controls->mapToScene(QPointF()).y(), 84.0 + 180.0);
        // Without clipping, the part of the controls beyond the layout's edge would still be
        // painted.
        QVERIFY(w.find("callFullscreenVideo")->clip());
        w.screenshot("call-video-short");
    }
};

// The windows need a GUI application object, which the guiless variant of this macro does not
// create. The .moc file is included below because the class with Q_OBJECT is declared in a source
// file.
QTEST_MAIN(TestCallScreens)
#include "tst_call_screens.moc"

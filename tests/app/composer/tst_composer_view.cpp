// MessageComposer in an offscreen window over a social session: Enter, Shift+Enter and an
// input-method composition, the field growing to four lines, the trailing button, the
// attachment menu, and hold-to-talk with the mouse and with touch. With TAVRO_SCREENSHOTS set
// to a folder, the composer is also saved there in its states, light and dark, narrow and wide.
#include "../screens/app_harness.h"
#include "../social/messages_fixture.h"
#include "appearance/appearance.h"
#include "appearance/tavro_theme.h"
#include "composer/chat_composer.h"
#include "fake_voice_target.h"
#include "screens/tavro_app_state.h"

#include <QInputMethodEvent>
#include <QPointingDevice>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// The verb and path that sent() counts by. The conversation in it is c1, the thread the View
// constructor opens, so a send to another thread would not show up in these counts.
const QString kSends = "POST /conversations/c1/messages";

// Members are destroyed in reverse order of declaration, so the order here matters: the item goes
// before the window and engine, the engine before the theme it was given, and the session last. A
// new member belongs below whatever it uses.
struct View {
    MessagesFixture f;
    FakeVoiceTarget recorder;
    Appearance appearance;
    TavroTheme theme;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;

    explicit View(int width = 640, bool dark = false, const QString &draft = {})
    {
        f.open("c1", 1, 3);
        // The draft has to be stored before the component is created, because the composer reads
        // it while it is being made.
        if (!draft.isEmpty())
            f.social->saveDraft("c1", draft);
        registerTavroQmlTypes(&engine);
        theme.setAppearance(&appearance);
        theme.setSystemDark(dark);
        theme.setReduceMotion(true);
        TavroTheme::provide(&engine, &theme);
        window.resize(width, 320);
        window.setColor(dark ? QColor("#111318") : QColor("#F4F5F8"));
        QQmlComponent component(&engine);
        // Anchored to the bottom with its implicit height, the composer grows upward inside the
        // fixed 320 pixel window as lines are added.
        component.setData("import QtQuick\nimport Tavro\n"
                          "MessageComposer { anchors.left: parent.left; anchors.right: parent.right;"
                          " anchors.bottom: parent.bottom; height: implicitHeight }",
                          QUrl("qrc:/composer_test.qml"));
        // Creation is split in two so that the session, the conversation and the parent item are
        // set before completeCreate() finishes the component. The cast gives null when the page
        // fails to load or its root is not an item.
        root.reset(qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext())));
        if (!root)
            qWarning() << component.errorString();
        QVERIFY2(root, "the page did not load");
        root->setProperty("social", QVariant::fromValue(f.social.get()));
        root->setProperty("conversationId", "c1");
        // This sets the visual parent, which puts the item in the window's scene. The unique_ptr
        // still owns the item and deletes it.
        root->setParentItem(window.contentItem());
        component.completeCreate();
        state()->setVoiceTarget(&recorder, &recorder);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    ~View()
    {
        // The composer goes first, while the recorder is still there to take the cancelHold() that
        // closing during a hold causes. Then finishRun() resolves the run, so a startHold()
        // coroutine still waiting on it can end; without a run it does nothing. Both steps also
        // work if a test has already reset root.
        root.reset();
        recorder.finishRun();
    }

    // Read from the item on every call, so this and the helpers built on it need a live root and
    // must not be used after root.reset().
    ChatComposerState *state() { return root->property("composerState").value<ChatComposerState *>(); }
    HoldToTalk *hold() { return state()->hold(); }
    // Handling one event can post another, hence several passes. Tests call this after input and
    // before they look at items or positions.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // The image is dropped; grabbing it forces the pending layout and a frame, so sizes and
        // positions read next are current.
        window.grabWindow();
    }
    // The search starts at the window's content item and not at root, so it also reaches items
    // placed in the window outside the composer. It gives null when nothing matches, which the
    // tests use to check that a button or bar is gone.
    QQuickItem *find(const QString &key) { return AppHarness::findIn(window.contentItem(), key); }
    // Scene coordinates are the window's own coordinates, which is what the QTest mouse and touch
    // calls expect.
    QPoint centre(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }
    QPoint centre(const QString &key) { return centre(find(key)); }
    void click(const QString &key)
    {
        QQuickItem *item = find(key);
        QVERIFY2(item, qPrintable(key));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre(item));
        settle();
    }
    // A missing item counts as disabled. isEnabled() also takes the parents into account, so a
    // button inside a disabled container reads as disabled too.
    bool enabled(const QString &key)
    {
        QQuickItem *item = find(key);
        return item && item->isEnabled();
    }
    QQuickItem *input() { return find("messageInput"); }
    QString inputText() { return input()->property("text").toString(); }
    void focusInput()
    {
        input()->forceActiveFocus();
        settle();
    }
    // The keys go to the window and reach the item with active focus, so call focusInput() first.
    // Characters pass through toLatin1(), so Chinese text has to come in as a stored draft or an
    // input-method commit instead.
    void typeText(const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(&window, c.toLatin1());
        settle();
    }
    // The height of the visible viewport, not of the text inside it, which may be taller.
    qreal fieldHeight() { return find("messageInputScroll")->height(); }
};

} // namespace

// The tests share nothing: each builds its own View with its own session, engine, window and
// clock, so they can run alone or in a different order.
class TstComposerView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The draft fills the field when the view is made; edits and closing keep it.
    void draftFillsTheFieldAndFollowsEdits()
    {
        View v(640, false, "见面再说");
        QCOMPARE(v.inputText(), "见面再说");
        QVERIFY(v.find("sendMessage"));
        v.focusInput();
        // The draft has four characters, so position 4 is its end and the "!" lands after them.
        v.input()->setProperty("cursorPosition", 4);
        v.typeText("!");
        QCOMPARE(v.f.makeController()->loadDraft("c1"), "见面再说!");
        // Destroys the composer early, so the second check sees what closing left in the store,
        // not just what the edit saved.
        v.root.reset();
        QCOMPARE(v.f.makeController()->loadDraft("c1"), "见面再说!");
    }

    void enterSendsAndShiftEnterBreaksTheLine()
    {
        View v;
        v.focusInput();
        v.typeText("hi");
        QTest::keyClick(&v.window, Qt::Key_Return, Qt::ShiftModifier);
        v.typeText("there");
        QCOMPARE(v.inputText(), "hi\nthere");
        // The field and the state are compared separately, to show that an edit in the item
        // reaches the C++ object.
        QCOMPARE(v.state()->text(), "hi\nthere");
        QCOMPARE(v.f.sent(kSends), 0);

        QTest::keyClick(&v.window, Qt::Key_Return);
        v.settle();
        QCOMPARE(v.f.sent(kSends), 1);
        QCOMPARE(v.f.bodiesTo("/conversations/c1/messages").last()["body"], "hi\nthere");
        QCOMPARE(v.inputText(), "");
        QVERIFY(v.input()->hasActiveFocus());
    }

    // An Enter while the input method composes belongs to it; the message is not sent.
    void enterDuringCompositionDoesNotSend()
    {
        View v;
        v.focusInput();
        v.typeText("ok");
        // Preedit text is not part of the field's text property, which is why the field still
        // reads "ok" after the Return below.
        QInputMethodEvent preedit("ni", {});
        QCoreApplication::sendEvent(v.input(), &preedit);
        QVERIFY(v.input()->property("inputMethodComposing").toBool());
        QTest::keyClick(&v.window, Qt::Key_Return);
        v.settle();
        QCOMPARE(v.f.sent(kSends), 0);
        QCOMPARE(v.inputText(), "ok"); // and no line break either

        // The event carries no preedit, so it ends the composition as it inserts the character.
        // The next Return is then an ordinary one and sends.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("你"));
        QCoreApplication::sendEvent(v.input(), &commit);
        QCOMPARE(v.inputText(), "ok你");
        QTest::keyClick(&v.window, Qt::Key_Return);
        v.settle();
        QCOMPARE(v.f.sent(kSends), 1);
    }

    void fieldGrowsToFourLinesThenScrolls()
    {
        View v;
        v.focusInput();
        const qreal one = v.fieldHeight();
        QList<qreal> heights;
        // heights[0] belongs to two lines, heights[2] to four and heights[4] to six. The first
        // three must rise, and the last two must equal the four-line height.
        for (int line = 2; line <= 6; ++line) {
            QTest::keyClick(&v.window, Qt::Key_Return, Qt::ShiftModifier);
            v.typeText("x");
            heights << v.fieldHeight();
        }
        QVERIFY(heights[0] > one);
        QVERIFY(heights[1] > heights[0]);
        QVERIFY(heights[2] > heights[1]); // four lines
        QCOMPARE(heights[3], heights[2]);
        QCOMPARE(heights[4], heights[2]);
        QQuickItem *scroll = v.find("messageInputScroll");
        QVERIFY(scroll->property("contentHeight").toReal() > scroll->height());
        // The caret on the last line stays in view.
        QVERIFY(scroll->property("contentY").toReal() > 0);
    }

    void trailingButtonFollowsTheText()
    {
        View v;
        QVERIFY(v.find("sendVoice"));
        QVERIFY(!v.find("sendMessage"));
        v.focusInput();
        v.typeText("  ");
        QVERIFY(v.find("sendVoice")); // spaces only
        v.typeText("a");
        QVERIFY(!v.find("sendVoice"));
        v.click("sendMessage");
        QCOMPARE(v.f.sent(kSends), 1);
        QVERIFY(v.find("sendVoice"));
    }

    void attachmentMenuAndImageButtonRequestKinds()
    {
        View v;
        // The signal is declared on the QML item, so it has no C++ member pointer and is named by
        // its string signature. The kind arrives as an int, hence the casts below.
        QSignalSpy requests(v.root.get(), SIGNAL(attachRequested(int)));
        v.click("sendImage");
        v.click("attachmentMenu");
        QVERIFY(v.find("attachImage"));
        v.click("attachFile");
        // Choosing an entry closes the menu, so it has to be opened again for the next one.
        QVERIFY(!v.find("attachFile"));
        v.click("attachmentMenu");
        v.click("attachImage");
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0][0].toInt(), int(ChatComposerState::AttachKind::Image));
        QCOMPARE(requests[1][0].toInt(), int(ChatComposerState::AttachKind::File));
        QCOMPARE(requests[2][0].toInt(), int(ChatComposerState::AttachKind::Image));
    }

    // Voice mode with the mouse: the status line, the cancel zone, the locked buttons.
    void holdToTalkWithTheMouse()
    {
        View v;
        v.click("sendVoice");
        QVERIFY(v.find("voiceHoldButton"));
        QVERIFY(!v.find("messageInput"));
        const QPoint at = v.centre("voiceHoldButton");
        QTest::mousePress(&v.window, Qt::LeftButton, {}, at);
        v.settle();
        QCOMPARE(v.recorder.begins, 1);
        // The elapsed time comes from the fixture's clock, which moves only when the test advances
        // it, so the text is exactly 0:00 however slow the run is.
        QCOMPARE(v.find("voiceHoldStatus")->property("text").toString(), "正在录音 0:00，上滑取消");
        QVERIFY(!v.enabled("sendImage"));
        QVERIFY(!v.enabled("attachmentMenu"));
        QVERIFY(!v.enabled("voiceModeKeyboard"));
        v.f.clock.advance(1000);
        // Up is negative y. 80 pixels above the press arms the cancel; coming back to 10 above
        // disarms it, so the release there sends.
        QTest::mouseMove(&v.window, at - QPoint(0, 80));
        v.settle();
        QCOMPARE(v.find("voiceHoldStatus")->property("text").toString(), "松开手指，取消发送");
        QCOMPARE(v.hold()->buttonText(), "松开取消");
        QTest::mouseMove(&v.window, at - QPoint(0, 10));
        QTest::mouseRelease(&v.window, Qt::LeftButton, {}, at - QPoint(0, 10));
        v.settle();
        QCOMPARE(v.recorder.ends, (QList<FakeVoiceTarget::End>{{true, {}}}));
        QVERIFY(!v.find("voiceHoldStatus"));
        QVERIFY(v.enabled("voiceModeKeyboard"));
        v.click("voiceModeKeyboard");
        QVERIFY(v.find("messageInput"));
    }

    // Two fingers: only the first one's release ends the hold.
    void holdToTalkWithTouch()
    {
        View v;
        v.click("sendVoice");
        std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
        const QPoint at = v.centre("voiceHoldButton");
        // The temporary event sequence is sent when it is destroyed at the end of the statement,
        // so each of these lines delivers one touch event.
        QTest::touchEvent(&v.window, screen.get()).press(1, at);
        QTest::touchEvent(&v.window, screen.get()).stationary(1).press(2, at + QPoint(30, 0));
        // 150 pixels up is well past the 80 that arms the cancel in the mouse test, so
        // cancelArmed() stays false only if the second finger is ignored.
        QTest::touchEvent(&v.window, screen.get()).stationary(1).move(2, at + QPoint(30, -150));
        QTest::touchEvent(&v.window, screen.get()).stationary(1).release(2, at + QPoint(30, -150));
        v.settle();
        QVERIFY(v.hold()->holding());
        QVERIFY(!v.hold()->cancelArmed());
        // 500 counts as too short, while the mouse test's 1000 is enough to send. The reason
        // recorded below tells this ending from a cancel by the user.
        v.f.clock.advance(500);
        QTest::touchEvent(&v.window, screen.get()).release(1, at);
        v.settle();
        QCOMPARE(v.recorder.ends, (QList<FakeVoiceTarget::End>{{false, HoldToTalk::kTooShort}}));
    }

    // The window leaving the front throws a held voice message away.
    void leavingTheFrontEndsTheHold()
    {
        View v;
        v.click("sendVoice");
        QTest::mousePress(&v.window, Qt::LeftButton, {}, v.centre("voiceHoldButton"));
        // Long enough that a normal release would have sent, so the recorded cancel with an empty
        // reason must come from the window leaving the front.
        v.f.clock.advance(1500);
        // As the platform announces it (no platform plug-in here changes the state itself).
        for (Qt::ApplicationState state : {Qt::ApplicationInactive, Qt::ApplicationActive}) {
            // A direct call runs the connected handlers before it returns. The round ends with
            // Active, so the rest of the test runs as if the application were in front again.
            QVERIFY(QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                                              Q_ARG(Qt::ApplicationState, state)));
        }
        v.settle();
        QCOMPARE(v.recorder.ends, (QList<FakeVoiceTarget::End>{{false, {}}}));
        QVERIFY(!v.find("voiceHoldStatus"));
        // The button is still physically down after the hold was ended. Its late release must not
        // record a second ending.
        QTest::mouseRelease(&v.window, Qt::LeftButton, {}, v.centre("voiceHoldButton"));
        QCOMPARE(v.recorder.ends.size(), 1);
    }

    void replyBarClosesTheTarget()
    {
        View v;
        QVERIFY(!v.find("replyBar"));
        v.f.social->setReply(ChatMessage::fromMap(messageJson("m2", 2, {{"body", "明天见"}})));
        v.settle();
        QVERIFY(v.find("replyBar"));
        QCOMPARE(v.find("replyText")->property("text").toString(), "明天见");
        v.click("closeReply");
        // Checks the session as well as the bar: closing has to clear the target itself, or the
        // next message would still go out as a reply.
        QVERIFY(!v.f.social->thread()->replyTarget());
        QVERIFY(!v.find("replyBar"));
    }

    // Two themes and two widths give four views with six images each, 24 files in all, named like
    // composer-dark-360-menu.png. Nothing is compared with a stored image; the test fails only if
    // a step or a save fails, so the folder must already exist.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("TAVRO_SCREENSHOTS is not set");
        for (bool dark : {false, true}) {
            for (int width : {360, 900}) {
                const QString base = QStringLiteral("%1/composer-%2-%3").arg(folder, dark ? "dark" : "light").arg(width);
                View v(width, dark);
                QVERIFY(v.window.grabWindow().save(base + "-empty.png"));
                v.f.social->setReply(ChatMessage::fromMap(
                    messageJson("m2", 2, {{"body", "周六上午十点在图书馆门口集合，记得带上上次借的那本书和笔记本"}})));
                v.focusInput();
                for (const char *line : {"第一行", "第二行比较长一些，看看换行之后的样子是否依然清楚", "第三行", "第四行"}) {
                    // No break before the first line, when the field is still empty, so four
                    // strings give three breaks and exactly four typed lines.
                    if (v.inputText() != "")
                        QTest::keyClick(&v.window, Qt::Key_Return, Qt::ShiftModifier);
                    QInputMethodEvent commit;
                    commit.setCommitString(QString::fromUtf8(line));
                    QCoreApplication::sendEvent(v.input(), &commit);
                }
                v.settle();
                QVERIFY(v.window.grabWindow().save(base + "-four-lines.png"));
                v.click("attachmentMenu");
                QVERIFY(v.window.grabWindow().save(base + "-menu.png"));
                // Closes the menu so that it does not cover the voice pictures that follow.
                QTest::keyClick(&v.window, Qt::Key_Escape);
                v.settle();
                v.f.social->setReply(std::nullopt);
                v.state()->toggleVoiceMode();
                v.settle();
                QVERIFY(v.window.grabWindow().save(base + "-voice.png"));
                const QPoint at = v.centre("voiceHoldButton");
                QTest::mousePress(&v.window, Qt::LeftButton, {}, at);
                // Moves the clock far enough that the picture shows a running time other than
                // 0:00.
                v.f.clock.advance(65300);
                v.settle();
                QVERIFY(v.window.grabWindow().save(base + "-holding.png"));
                QTest::mouseMove(&v.window, at - QPoint(0, 90));
                v.settle();
                QVERIFY(v.window.grabWindow().save(base + "-armed.png"));
                QTest::mouseRelease(&v.window, Qt::LeftButton, {}, at - QPoint(0, 90));
            }
        }
    }
};

// Unlike the state test's guiless main, this one creates a GUI application, which the window, the
// input events and qGuiApp need.
QTEST_MAIN(TstComposerView)
#include "tst_composer_view.moc"

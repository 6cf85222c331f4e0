// The composer's state over a social session: the Enter table, the draft of its own thread
// (loaded when made, saved on every edit and on close), the send (one at a time, never
// touching a composer that is gone, leaving what was typed meanwhile), the reply target,
// the trailing button and voice mode.
#include "../social/messages_fixture.h"
#include "composer/chat_composer.h"
#include "fake_voice_target.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavro;
using namespace tavro::test;
using Enter = ChatComposerState::EnterAction;
using Trailing = ChatComposerState::Trailing;

namespace {

const QString kSends = "POST /conversations/c1/messages";

struct Composer : MessagesFixture {
    std::unique_ptr<ChatComposerState> state;

    explicit Composer(const QString &conversationId = "c1")
    {
        open("c1", 1, 3);
        state = make(conversationId);
    }
    std::unique_ptr<ChatComposerState> make(const QString &conversationId)
    {
        auto s = std::make_unique<ChatComposerState>();
        s->setSocial(social.get());
        s->setConversationId(conversationId);
        return s;
    }
    // Sends are held until the test answers them.
    void holdSends() { hold(kSends); }
    int openSends() const { return transport->openCount(); }
    void answerSend(int openIndex = 0)
    {
        const QJsonObject body = bodyOf(requestsTo("/conversations/c1/messages").last());
        const qint64 seq = nextServerSeq++;
        transport->answer(openIndex, FakeTransport::json(201, messageJson(QStringLiteral("s%1").arg(seq), seq,
                                                                        {{"client_request_id", body["client_request_id"]},
                                                                         {"body", body["body"]}})));
    }
    QString storedDraft(const QString &id) { return makeController()->loadDraft(id); }
};

} // namespace

class TstComposerState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enterTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("composing");
        QTest::addColumn<Enter>("action");
        QTest::newRow("Return") << int(Qt::Key_Return) << 0 << false << Enter::Submit;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << Enter::Submit;
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false << Enter::NewLine;
        QTest::newRow("Shift+Enter") << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier) << false
                                     << Enter::NewLine;
        QTest::newRow("Return composing") << int(Qt::Key_Return) << 0 << true << Enter::Swallow;
        QTest::newRow("Shift+Return composing") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true
                                                << Enter::Swallow;
        QTest::newRow("a letter") << int(Qt::Key_A) << 0 << false << Enter::Other;
        QTest::newRow("a letter composing") << int(Qt::Key_A) << 0 << true << Enter::Other;
    }
    void enterTable()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, composing);
        QTEST(ChatComposerState::enterActionFor(key, Qt::KeyboardModifiers(modifiers), composing), "action");
    }

    // Loaded when made, saved on each edit and on close, always under the composer's own
    // thread, also while another conversation is open.
    void draftBelongsToTheComposersThread()
    {
        Composer f;
        f.social->saveDraft("c1", "half a thought");
        auto state = f.make("c1");
        QCOMPARE(state->text(), "half a thought");
        QCOMPARE(state->trailing(), Trailing::Send);

        state->setText("half a thought, finished");
        QCOMPARE(f.storedDraft("c1"), "half a thought, finished");

        f.open("c2");
        state->setText("typed after switching");
        QCOMPARE(f.storedDraft("c1"), "typed after switching");
        QCOMPARE(f.storedDraft("c2"), "");
        state->setConversationId("c2"); // a composer keeps its thread
        QCOMPARE(state->conversationId(), "c1");
        state.reset(); // closing saves
        QCOMPARE(f.storedDraft("c1"), "typed after switching");
    }

    // A composer closed before it knew its session leaves the stored draft alone.
    void closingBeforeTheDraftIsReadKeepsIt()
    {
        Composer f;
        f.social->saveDraft("c1", "keep me");
        ChatComposerState early;
        early.setConversationId("c1");
        early.setText("");
        early.close();
        QCOMPARE(f.storedDraft("c1"), "keep me");
    }

    void successEmptiesTheFieldAndTheDraft()
    {
        Composer f;
        f.state->setText("  hello  ");
        f.state->submit();
        QCOMPARE(f.bodiesTo("/conversations/c1/messages").last()["body"], "hello");
        QCOMPARE(f.state->text(), "");
        QVERIFY(!f.state->sending());
        QCOMPARE(f.storedDraft("c1"), "");
    }

    void blankTextOrAnotherThreadSendsNothing()
    {
        Composer f;
        f.state->setText("   \n ");
        f.state->submit();
        auto other = f.make("c2"); // c1 is the open thread
        other->setText("wrong place");
        other->submit();
        QCOMPARE(f.sent(kSends), 0);
        QCOMPARE(f.sent("POST /conversations/c2/messages"), 0);
        QCOMPARE(f.state->text(), "   \n ");
    }

    // Fault: a second submit while one is in flight sent the text twice.
    void aSecondSubmitWhileSendingSendsNothing()
    {
        Composer f;
        f.holdSends();
        f.state->setText("once");
        f.state->submit();
        QVERIFY(f.state->sending());
        f.state->submit();
        QCOMPARE(f.sent(kSends), 1);
        f.answerSend();
        QVERIFY(!f.state->sending());
        QCOMPARE(f.state->text(), "");
    }

    // Fault: a successful send emptied the field even when it held text typed during the wait.
    void textTypedDuringTheSendStays()
    {
        Composer f;
        f.holdSends();
        f.state->setText("first");
        f.state->submit();
        f.state->setText("first and more");
        f.answerSend();
        QCOMPARE(f.state->text(), "first and more");
        QCOMPARE(f.storedDraft("c1"), "first and more"); // still the draft after the send took it
    }

    void aFailedSendKeepsTheText()
    {
        Composer f;
        f.holdSends();
        f.state->setText("lost?");
        f.state->submit();
        f.transport->fail(0, "down");
        QVERIFY(!f.state->sending());
        QCOMPARE(f.state->text(), "lost?");
        QCOMPARE(f.storedDraft("c1"), "lost?");
        f.state->submit(); // and it can be sent again
        QCOMPARE(f.sent(kSends), 2);
    }

    // Fault: a send that finished after the thread view was gone cleared its field.
    void aSendEndingAfterTheComposerWentTouchesNothing()
    {
        Composer f;
        f.holdSends();
        f.state->setText("bye");
        f.state->submit();
        f.state.reset();
        QCOMPARE(f.storedDraft("c1"), "bye"); // saved as it closed
        f.answerSend();
        QCOMPARE(f.social->thread()->messages().last().body(), "bye");
        QCOMPARE(f.storedDraft("c1"), ""); // delivered: no longer a draft
    }

    void replyTargetIsShownSentAndClosed()
    {
        Composer f;
        QSignalSpy replies(f.state.get(), &ChatComposerState::replyChanged);
        QVERIFY(!f.state->replyShown());
        ChatMessage target = ChatMessage::fromMap(messageJson("m2", 2, {{"body", "line one\nline two"}}));
        f.social->setReply(target);
        QVERIFY(f.state->replyShown());
        QCOMPARE(f.state->replyText(), "line one line two");
        QCOMPARE(replies.size(), 1);
        f.state->setText("answer");
        f.state->submit();
        QCOMPARE(f.bodiesTo("/conversations/c1/messages").last()["reply_to_id"], "m2");
        QVERIFY(!f.state->replyShown()); // the accepted reply clears the target

        f.social->setReply(target);
        f.state->closeReply();
        QVERIFY(!f.social->thread()->replyTarget());
        QVERIFY(!f.state->replyShown());
    }

    // The trailing button, voice mode and the attachment requests; a hold locks them.
    void trailingButtonAndVoiceMode()
    {
        Composer f;
        FakeVoiceTarget recorder;
        f.state->setVoiceTarget(&recorder, &recorder);
        QSignalSpy attach(f.state.get(), &ChatComposerState::attachRequested);
        QSignalSpy focusDropped(f.state.get(), &ChatComposerState::focusDropped);

        QCOMPARE(f.state->trailing(), Trailing::Voice);
        f.state->setText("   ");
        QCOMPARE(f.state->trailing(), Trailing::Voice); // spaces only
        f.state->setText(" x ");
        QCOMPARE(f.state->trailing(), Trailing::Send);
        f.state->toggleVoiceMode();
        QVERIFY(f.state->voiceMode());
        QCOMPARE(f.state->trailing(), Trailing::Keyboard);
        QCOMPARE(focusDropped.size(), 1);

        f.state->hold()->pointerDown(1, {10, 10});
        f.state->toggleVoiceMode();
        f.state->attach(ChatComposerState::AttachKind::Image);
        f.state->submit();
        QVERIFY(f.state->voiceMode());
        QCOMPARE(attach.size(), 0);
        QCOMPARE(f.sent(kSends), 0);
        f.clock.advance(1000);
        f.state->hold()->pointerUp(1);
        QCOMPARE(recorder.ends, (QList<FakeVoiceTarget::End>{{true, {}}}));

        f.state->attach(ChatComposerState::AttachKind::File);
        QCOMPARE(attach.size(), 1);
        QCOMPARE(attach.first().first().value<ChatComposerState::AttachKind>(), ChatComposerState::AttachKind::File);
        f.state->toggleVoiceMode();
        QCOMPARE(f.state->trailing(), Trailing::Send);
        recorder.finishRun();
    }

    // A composer that goes away while a voice message is held throws the recording away.
    void closingThrowsAHeldVoiceMessageAway()
    {
        Composer f;
        FakeVoiceTarget recorder;
        f.state->setVoiceTarget(&recorder, &recorder);
        f.state->toggleVoiceMode();
        f.state->hold()->pointerDown(1, {10, 10});
        f.clock.advance(2000);
        f.state.reset();
        QCOMPARE(recorder.ends, (QList<FakeVoiceTarget::End>{{false, {}}}));
        recorder.finishRun();
    }
};

QTEST_GUILESS_MAIN(TstComposerState)
#include "tst_composer_state.moc"

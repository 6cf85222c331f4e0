/*
 * Checks the rules that decide whether a new message or an incoming call becomes a notification,
 * and with what text. NotifyPolicy is called with plain values and returns an optional request, so
 * no host, clock or event loop is involved. Each message row starts from a fresh notice() and
 * changes at most one field, so a failing row points at a single rule. An empty optional means
 * that nothing is to be shown.
 */
#include "notify/notify_policy.h"

#include <QTest>

using namespace tavro;

Q_DECLARE_METATYPE(tavro::NewMessageNotice)
Q_DECLARE_METATYPE(std::optional<tavro::NotifyRequest>)

namespace {

// A message that would be notified with its preview; rows change one thing each.
NewMessageNotice notice()
{
    // The spaces around the preview and the title are there on purpose: rows that keep these texts
    // also check that they are trimmed. Designated initialisers must follow the order in which the
    // struct declares its fields.
    return NewMessageNotice{.foreground = false,
                            .conversationId = QStringLiteral("c1"),
                            .muted = false,
                            .preview = QStringLiteral("  在吗？ "),
                            .showPreview = true,
                            .silent = false,
                            .title = QStringLiteral(" 小明 ")};
}

// Fixes the kind and moves silent to the end, where it can default to false; NotifyRequest itself
// takes it first.
NotifyRequest messageRequest(QString id, QString title, QString body, bool silent = false)
{
    return NotifyRequest(silent, QStringLiteral("message"), std::move(id), std::move(title),
                         std::move(body));
}

const QString defaultBody = QStringLiteral("你有一条新消息");

} // namespace

class TestNotifyPolicy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void message_data()
    {
        QTest::addColumn<NewMessageNotice>("notice");
        QTest::addColumn<std::optional<NotifyRequest>>("expected");
        // Converts nullopt and plain requests to the optional type of the column, which a test row
        // requires exactly.
        auto row = [](const char *name, NewMessageNotice n, std::optional<NotifyRequest> expected) {
            QTest::newRow(name) << n << expected;
        };
        NewMessageNotice n = notice();
        row("preview and title trimmed", n, messageRequest("c1", "小明", "在吗？"));

        // Starting again from notice() keeps the change of one row from leaking into the next.
        n = notice();
        n.foreground = true;
        row("foreground", n, std::nullopt);
        n = notice();
        n.muted = true;
        row("muted", n, std::nullopt);

        n = notice();
        n.preview = QStringLiteral("   ");
        row("blank preview", n, messageRequest("c1", "小明", defaultBody));
        n = notice();
        n.preview.clear();
        row("no preview", n, messageRequest("c1", "小明", defaultBody));
        n = notice();
        // The preview text is still present here, so the setting alone has to keep it out of the
        // body.
        n.showPreview = false;
        row("previews off", n, messageRequest("c1", "小明", defaultBody));

        n = notice();
        // A title of only spaces and a tab is empty once trimmed, so it gets the same replacement
        // as a missing one.
        n.title = QStringLiteral(" \t ");
        row("blank title", n, messageRequest("c1", "Tavro", "在吗？"));
        n = notice();
        n.title.clear();
        row("not listed", n, messageRequest("c1", "Tavro", "在吗？"));

        n = notice();
        n.conversationId.clear();
        // Without a conversation the id falls back to the word message, so the request still has
        // an id.
        row("no conversation", n, messageRequest("message", "小明", "在吗？"));
        n = notice();
        n.silent = true;
        // Turning the sound off changes only the silent flag; the notification is still made.
        row("sound off", n, messageRequest("c1", "小明", "在吗？", true));
    }

    void message()
    {
        // The fetched variable hides the helper function of the same name within this method.
        QFETCH(NewMessageNotice, notice);
        QFETCH(std::optional<NotifyRequest>, expected);
        QCOMPARE(NotifyPolicy::message(notice), expected);
    }

    void incomingCall_data()
    {
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<QString>("peerName");
        QTest::addColumn<bool>("isVideo");
        QTest::addColumn<QString>("body"); // empty: no notification
        // Being in the foreground wins even when the name and call type are complete.
        QTest::newRow("foreground") << true << "小红" << true << "";
        // A name of only spaces is replaced by 好友, while the next row keeps 小红 and loses just the
        // spaces around it. The last flag picks the voice or video wording.
        QTest::newRow("blank name, voice") << false << "  " << false << "好友 邀请你语音通话";
        QTest::newRow("padded name, video") << false << " 小红 " << true << "小红 邀请你视频通话";
    }

    void incomingCall()
    {
        QFETCH(bool, foreground);
        QFETCH(QString, peerName);
        QFETCH(bool, isVideo);
        QFETCH(QString, body);
        const std::optional<NotifyRequest> request =
            NotifyPolicy::incomingCall(foreground, peerName, isVideo);
        if (body.isEmpty()) {
            QVERIFY(!request);
            return;
        }
        // Always with sound, whatever the setting.
        QCOMPARE(request, std::optional(NotifyRequest(false, "call", "incoming-call", "来电", body)));
    }
};

QTEST_GUILESS_MAIN(TestNotifyPolicy)
#include "tst_notify_policy.moc"

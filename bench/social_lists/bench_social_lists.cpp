// How long a chat-list reload and a message page take: a 2,000-entry /conversations reply
// parsed, normalised and applied to the controller and its chat-list model (the whole reload
// through the REST client, the parse alone, and the controller's own share), and a
// 200-message page parsed. Run with "-median N" for medians.
#include "../../tests/app/auth/auth_fixture.h"
#include "social/social_controller.h"

#include <QJsonArray>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

const qint64 kBase = 1'700'000'000'000'000;

QJsonObject messageJson(int i, const QString &conversationId)
{
    return QJsonObject{
        {"id", QStringLiteral("m-%1").arg(i)},
        {"conversation_id", conversationId},
        {"sender_id", QStringLiteral("u-%1").arg(i % 7)},
        {"client_request_id", QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'))},
        {"type", "text"},
        {"body", QStringLiteral("message number %1 with a little text").arg(i)},
        {"created_at", Instant::fromMicros(kBase + qint64(i) * 1'000'123).toIso8601()},
        {"seq", i},
        {"read_count", 1},
        {"member_count", 2},
    };
}

// The reply of GET /conversations; `bump` moves entry `bump` to the top with a new message.
QByteArray conversationsReply(int count, int bump)
{
    QJsonArray entries;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("c-%1").arg(i, 5, 10, QLatin1Char('0'));
        const qint64 at = i == bump ? kBase + 10'000'000'000 : kBase - qint64(i) * 60'000'000;
        QJsonObject last = messageJson(i, id);
        last.insert("created_at", Instant::fromMicros(at).toIso8601());
        entries.append(QJsonObject{
            {"id", id},
            {"kind", i % 10 == 0 ? "group" : "direct"},
            {"title", QStringLiteral("Contact %1").arg(i)},
            {"unread", i == bump ? 1 : 0},
            {"last_at", Instant::fromMicros(at).toIso8601()},
            {"peer", QJsonObject{{"public_id", QStringLiteral("user%1").arg(i)}, {"official", false}}},
            {"preferences", QJsonObject{{"is_pinned", i < 3}, {"notifications_muted", false},
                                        {"updated_at", Instant::fromMicros(kBase).toIso8601()}}},
            {"last_message", last},
        });
    }
    return QJsonDocument(QJsonObject{{"conversations", entries}}).toJson(QJsonDocument::Compact);
}

} // namespace

class BenchSocialLists : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reloadTwoThousandConversations()
    {
        AuthFixture f;
        f.signIn();
        const QByteArray replies[2] = {conversationsReply(2000, -1), conversationsReply(2000, 1500)};
        const HttpResponse empty = FakeTransport::json(200, {});
        int round = 0;
        f.transport->setHandler([&](const HttpRequest &r) -> std::optional<HttpResponse> {
            if (r.url.path().endsWith("/conversations"))
                return FakeTransport::raw(200, replies[round % 2]);
            return empty;
        });
        SocialController social(*f.auth, nullptr, SocialController::Dependencies{&f.clock, {}, f.home.path(), &f.diagnostics});
        observe(social.refreshLists());
        QCOMPARE(social.lists()->chatList()->rowCount(), 2000);

        QBENCHMARK {
            ++round;
            observe(social.refreshLists());
        }
        QCOMPARE(social.lists()->chatList()->rowCount(), 2000);
    }

    // The parse of the 1 MB reply by the chat list's fast reader, and by Qt's JSON document
    // for comparison.
    void parseReply_data()
    {
        QTest::addColumn<bool>("fast");
        QTest::newRow("fast reader") << true;
        QTest::newRow("Qt document") << false;
    }
    void parseReply()
    {
        QFETCH(bool, fast);
        const QByteArray reply = conversationsReply(2000, -1);
        QBENCHMARK {
            if (fast)
                QVERIFY(ConversationListReply::read(reply));
            else
                QVERIFY(QJsonDocument::fromJson(reply).isObject());
        }
    }

    // The controller's own share of a reload: the reply read, turned into entries, put in
    // chat-list order and applied to the model.
    void convertAndApplyReply()
    {
        const QByteArray replies[2] = {conversationsReply(2000, -1), conversationsReply(2000, 1500)};
        ChatListModel model;
        int round = 0;
        QBENCHMARK {
            const auto reply = ConversationListReply::read(replies[++round % 2]);
            model.apply(ConversationSummary::normalized(reply->entries()));
        }
        QCOMPARE(model.rowCount(), 2000);
    }

    void parseTwoHundredMessagePage()
    {
        QJsonArray page;
        for (int i = 0; i < 200; ++i)
            page.append(messageJson(i, "c-1"));
        const QByteArray bytes = QJsonDocument(QJsonObject{{"messages", page}}).toJson(QJsonDocument::Compact);
        QList<ChatMessage> messages;
        QBENCHMARK {
            const QJsonArray items = QJsonDocument::fromJson(bytes).object().value("messages").toArray();
            messages.clear();
            messages.reserve(items.size());
            for (const QJsonValue &item : items)
                messages.append(ChatMessage::fromMap(item.toObject()));
        }
        QCOMPARE(messages.size(), 200);
    }
};

QTEST_GUILESS_MAIN(BenchSocialLists)
#include "bench_social_lists.moc"

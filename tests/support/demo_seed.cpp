/*
 * Fills a FakeChatStore with a fixed cast and a short history. The account lists need no store and
 * can be read on their own; seedDemo adds them first, because friendships, conversations and
 * messages refer to accounts by public id.
 */
#include "demo_seed.h"

#include "fake_chat_store.h"

namespace tavro::test {

QList<DemoAccount> demoAccounts()
{
    return {{QStringLiteral("alice"), QStringLiteral("tavro123"), QStringLiteral("Alice")},
            {QStringLiteral("brian"), QStringLiteral("tavro123"), QStringLiteral("Brian")}};
}

QList<DemoAdmin> demoAdmins()
{
    return {{{QStringLiteral("root"), QStringLiteral("tavro123"), QStringLiteral("值班主管")}, QStringLiteral("super")},
            {{QStringLiteral("ops"), QStringLiteral("tavro123"), QStringLiteral("运维")}, QStringLiteral("ops")}};
}

void seedDemo(FakeChatStore &store, int extraConversations)
{
    const QList<DemoAccount> accounts = demoAccounts();
    for (const DemoAccount &a : accounts)
        store.addUser(a.publicId, a.password, a.displayName);
    for (const DemoAdmin &admin : demoAdmins()) {
        store.addUser(admin.account.publicId, admin.account.password, admin.account.displayName);
        store.setAdminRole(admin.account.publicId, admin.role);
    }
    // Taken by position: demoAccounts() must keep at least two entries, Alice before Brian.
    const QString alice = accounts[0].publicId;
    const QString brian = accounts[1].publicId;
    store.addFriendship(alice, brian);
    store.addConversation(QStringLiteral("demo"), alice, brian);
    // The last number is the message's age in minutes, so the calls run from oldest to newest.
    store.addMessage(QStringLiteral("demo"), alice, QStringLiteral("你好，Brian！"), 42);
    store.addMessage(QStringLiteral("demo"), brian, QStringLiteral("你好，Alice，好久不见。"), 40);
    store.addMessage(QStringLiteral("demo"), alice, QStringLiteral("周末一起去爬山吗？"), 12);
    store.addMessage(QStringLiteral("demo"), brian, QStringLiteral("好啊，周六早上八点见。"), 10);
    // For i = 1 the id is "group-0001" and Brian's message is 61 minutes old; for i = 2 Alice's is
    // 62. Higher numbers lie further back.
    for (int i = 1; i <= extraConversations; ++i) {
        const QString id = QStringLiteral("group-%1").arg(i, 4, 10, QLatin1Char('0'));
        store.addGroup(id, QStringLiteral("测试群 %1").arg(i, 4, 10, QLatin1Char('0')), {alice, brian});
        store.addMessage(id, i % 2 ? brian : alice, QStringLiteral("第 %1 个群的消息").arg(i), 60 + i);
    }
}

} // namespace tavro::test

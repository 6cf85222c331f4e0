#pragma once

#include <QList>
#include <QString>

namespace tavro::test {

class FakeChatStore;

struct DemoAccount {
    QString publicId;
    QString password;
    QString displayName;
};

// The two demo accounts of the development server.
QList<DemoAccount> demoAccounts();
// The administrator accounts of the development server: the public id, password, display
// name and console role of each.
struct DemoAdmin {
    DemoAccount account;
    QString role;
};
QList<DemoAdmin> demoAdmins();

// Creates the demo accounts and the administrators (root: "super", ops: "ops"), the demo
// accounts as friends with a direct conversation of a few messages, and
// `extraConversations` groups of both with one message each, for trying long chat lists.
void seedDemo(FakeChatStore &store, int extraConversations = 0);

} // namespace tavro::test

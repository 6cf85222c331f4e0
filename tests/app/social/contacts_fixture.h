#pragma once

#include "social_fixture.h"

namespace tavro {

// Seeds the lists and the open conversation that the contact operations read.
struct ContactsProbe {
    SocialController &c;
    QList<QJsonObject> &friends() { return c._friends; }
    QList<QJsonObject> &blocks() { return c._blocks; }
    QList<QJsonObject> &incoming() { return c._incomingRequests; }
    QList<QJsonObject> &outgoing() { return c._outgoingRequests; }
    std::optional<QString> &openConversationId() { return c._openConversationId; }
    int openGeneration() const { return c._openGeneration; }
};

} // namespace tavro

namespace tavro::test {

inline QJsonObject userEntry(const QString &publicId) { return QJsonObject{{"public_id", publicId}}; }

inline QJsonObject requestEntry(const QString &id, const QJsonValue &user)
{
    return QJsonObject{{"id", id}, {"user", user}};
}

struct ContactsFixture : SocialFixture {
    ContactsProbe contacts() { return ContactsProbe{*social}; }

    // The JSON body of the only request sent to `key`.
    QJsonObject bodySentTo(const QString &key) const
    {
        for (const auto &r : transport->requests()) {
            if (keyOf(r) == key)
                return bodyOf(r);
        }
        return {};
    }
    // The keys of the requests sent after the first `mark` ones.
    QStringList keysSince(qsizetype mark) const
    {
        QStringList keys;
        for (const auto &r : transport->requests().mid(mark))
            keys.append(keyOf(r));
        return keys;
    }
};

} // namespace tavro::test

#pragma once

#include "social_fixture.h"

namespace tavro::test {

inline QJsonObject userEntry(const QString &publicId) { return QJsonObject{{"public_id", publicId}}; }

inline QJsonObject requestEntry(const QString &id, const QJsonValue &user)
{
    return QJsonObject{{"id", id}, {"user", user}};
}

struct ContactsFixture : SocialFixture {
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

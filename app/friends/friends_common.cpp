/*
 * Moves a view's signal connections from one controller to the next: old ones are dropped first,
 * so a repeated call doubles no callback and a null controller leaves the list empty.
 */
#include "friends_common.h"

namespace tavro {

void followSocial(QList<QMetaObject::Connection> &connections, SocialController *social, QObject *receiver,
                  const std::function<void()> &onChange, bool withLists)
{
    for (const auto &c : std::as_const(connections))
        QObject::disconnect(c);
    connections.clear();
    if (!social)
        return;
    connections << QObject::connect(social->contacts(), &Contacts::changed, receiver, onChange);
    if (withLists)
        connections << QObject::connect(social->lists(), &ChatLists::changed, receiver, onChange);
}

} // namespace tavro

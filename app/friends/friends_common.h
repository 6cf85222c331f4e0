#pragma once

#include "social/social_controller.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

namespace tavro {

// Runs `onChange` (in `receiver`) whenever `social`'s contacts change, and its chat lists too
// when `withLists` is set; what `connections` followed before is let go first.
void followSocial(QList<QMetaObject::Connection> &connections, SocialController *social, QObject *receiver,
                  const std::function<void()> &onChange, bool withLists);

// Shows the outcome of a friend action through `view`'s toast(), only while the view (its
// page or card) still exists.
template <class View>
QCoro::Task<void> toastWhenDone(QPointer<View> view, QCoro::Task<FriendActionResult> action)
{
    const FriendActionResult result = co_await std::move(action);
    if (view)
        Q_EMIT view->toast(result.message);
}

} // namespace tavro

#pragma once

#include "chat_models.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// The chat list for QML. Follows the controller's `conversations` by applying differences
// (remove, move, insert, dataChanged) keyed by conversation id, so that delegates and the
// scroll position survive every reload; after the first fill it never resets.
class ChatListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chat list belongs to the social controller.")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        KindRole,
        TitleRole,
        PublicIdRole,
        UnreadRole,
        LastAtRole,
        PreviewRole,
        PinnedRole,
        MutedRole,
        OfficialRole,
        AvatarPngRole,
        IsGroupRole,
        SummaryRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ConversationSummary> &entries() const { return _rows; }
    // Brings the rows to `next` (ids unique) through the smallest steps the diff finds.
    void apply(const QList<ConversationSummary> &next);

private:
    void removeMissing(const QHash<QString, qsizetype> &nextIndex);
    QSet<QString> stableIds(const QHash<QString, qsizetype> &nextIndex) const;
    void placeBefore(qsizetype from, qsizetype before);

    QList<ConversationSummary> _rows;
};

} // namespace tavro

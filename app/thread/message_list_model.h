#pragma once

#include "social/chat_models.h"
#include "thread_presentation.h"

#include <QAbstractListModel>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// The open thread's messages for QML, oldest first. Follows the controller's list by keyed
// differences, never a reset: a row is keyed by its client request id when it has one (so the
// server's copy takes over the row of its local copy), else by its id. A page of older
// messages is one insert at the top, a new message one insert at the end, a retraction or a
// delivery a data change; rows outside the change keep their delegates and the scroll position.
// Each row also carries what depends on its neighbours: the date header and the grouping
// under the previous message of the same sender.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A thread view owns its message list.")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        ClientRequestIdRole,
        BodyRole,
        OwnRole,
        DeliveryRole,
        MarkRole,
        FailureRole,
        TimeRole,
        DateHeaderRole,
        GroupedRole,
        RetractedRole,
        ReplyPreviewRole,
        AttachmentSlotRole,
        AttachmentIdRole,
        AttachmentNameRole,
        AttachmentSizeRole,
        StandsAloneRole,
        HighlightedRole,
        MessageRole, // the ChatMessage itself, for the media bubbles
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings the rows to `next` through inserts, removes and data changes.
    void apply(const QList<ChatMessage> &next);
    // Who "own" messages belong to; null: nobody.
    void setOwnUserId(const QString &userId);
    void setHighlightedId(const QString &messageId);

    // -1 when no row holds the message.
    Q_INVOKABLE int indexOf(const QString &messageId) const;
    const ChatMessage *messageById(const QString &messageId) const;
    const ChatMessage &messageAt(int row) const { return _rows.at(row).message; }
    // The key of the newest row; null for an empty list.
    QString lastKey() const { return _rows.isEmpty() ? QString() : _rows.constLast().key; }

    static QString keyOf(const ChatMessage &m)
    {
        return m.clientRequestId().isEmpty() ? m.id() : m.clientRequestId();
    }

private:
    struct Row {
        ChatMessage message;
        QString key;
        QDate day; // local calendar day of creation
        bool dateHeader = false;
        bool grouped = false;

        bool operator==(const Row &) const = default;
    };
    Row rowFor(const ChatMessage &m, const Row *known) const;
    QDate localDay(const Instant &at) const;
    // Sets the row's date header and grouping under `previous`; true when they changed.
    static bool placeAfter(const Row *previous, Row &row);
    void applyMiddle(const QList<ChatMessage> &next, qsizetype head, qsizetype tail, QSet<QString> &touched);
    void insertRun(qsizetype at, QList<Row>::const_iterator from, qsizetype count);
    void removeRun(qsizetype from, qsizetype count);
    void refreshReplies(const QSet<QString> &changedIds);
    bool own(const ChatMessage &m) const { return m.isMine(_ownUserId); }
    const QHash<QString, qsizetype> &rowById() const;

    QList<Row> _rows;
    QString _ownUserId;
    QString _highlightedId;
    mutable QHash<qint64, int> _offsetByHour; // hours since the epoch -> seconds east of UTC
    mutable QHash<QString, qsizetype> _rowById;
    mutable bool _rowByIdStale = true;
};

} // namespace tavro

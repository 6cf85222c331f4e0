/*
 * Applies a retention cutoff to held messages and the chat list. A first pass splits the messages
 * into staying and removed ones and gathers the staying ids. References are checked in a second
 * pass because a message may quote one that comes later in the list, so the id set has to be
 * complete first.
 */
#include "chat_purge.h"

namespace tavro {

ChatMessage _dropMissingQuotes(const ChatMessage &message, const QSet<QString> &heldIds)
{
    // A null id means no reference and counts as held; an empty but non-null id is looked up like
    // any other.
    auto held = [&](const QString &id) { return id.isNull() || heldIds.contains(id); };
    if (held(message.replyToId()) && held(message.forwardFromId()))
        return message;
    auto keep = [&](const QString &id) { return held(id) ? id : QString(); };
    return message.withReferences(keep(message.replyToId()), keep(message.forwardFromId()));
}

LocalChatPurge purgeLocalChat(const QList<ConversationSummary> &conversations, const Instant &cutoff,
                              const QSet<QString> &keepAttachments, const QList<ChatMessage> &messages)
{
    auto expired = [&](const ChatMessage &m) {
        // The comparison is strict, so a message created exactly at the cutoff stays.
        return m.delivery() == MessageDelivery::Sent && m.createdAt() < cutoff;
    };

    LocalChatPurge out;
    QList<ChatMessage> staying;
    QSet<QString> heldIds;
    for (const auto &m : messages) {
        if (!expired(m)) {
            staying.append(m);
            heldIds.insert(m.id());
            continue;
        }
        if (m.attachment() && !m.attachment()->id().isEmpty() && !keepAttachments.contains(m.attachment()->id()))
            out.purgedAttachmentIds.append(m.attachment()->id());
    }

    out.messages.reserve(staying.size());
    for (const auto &m : staying)
        out.messages.append(_dropMissingQuotes(m, heldIds));

    out.conversations.reserve(conversations.size());
    for (const auto &c : conversations)
        out.conversations.append(c.lastMessage() && expired(*c.lastMessage()) ? c.withoutLastMessage() : c);
    return out;
}

} // namespace tavro

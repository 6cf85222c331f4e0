#pragma once

#include "chat_models.h"

#include <QSet>

namespace tavro {

// What stays after the retention cutoff is applied to what the client holds.
struct LocalChatPurge {
    // The messages that stay, in their order, with references to removed messages dropped.
    QList<ChatMessage> messages;
    // The chat list in its order; entries whose last message was removed lose it.
    QList<ConversationSummary> conversations;
    // Attachments of removed messages whose cached data is to be dropped.
    QStringList purgedAttachmentIds;
};

// Removes delivered messages created before `cutoff` (local copies always stay) and clears
// chat-list entries whose delivered last message is older. Attachment ids in `keepAttachments`
// (voice messages still waiting for upload) are never reported as purged.
LocalChatPurge purgeLocalChat(const QList<ConversationSummary> &conversations, const Instant &cutoff,
                              const QSet<QString> &keepAttachments, const QList<ChatMessage> &messages);

// `message` with its reply and forward references set to none where they name no held message.
ChatMessage _dropMissingQuotes(const ChatMessage &message, const QSet<QString> &heldIds);

} // namespace tavro

// The chat models from server JSON, through both readers: Qt's JSON document for messages,
// attachments and conversations, and the fast reader of the chat-list reply.
#include "fuzz_input.h"

#include "core/errors.h"
#include "social/chat_models.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

template <class Read>
void tolerate(Read read)
{
    try {
        read();
    } catch (const tavro::StateError &) {
        // A key of the wrong JSON type: the reply is refused, as the caller expects.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace tavro;
    const QByteArray utf8 = tavro::fuzz::bytesOf(data, size).toByteArray();

    const QJsonDocument document = QJsonDocument::fromJson(utf8);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        tolerate([&] { (void)ChatMessage::fromMap(object); });
        tolerate([&] { (void)ChatAttachment::fromMap(object); });
        tolerate([&] { (void)ConversationSummary::fromMap(object); });
        tolerate([&] { (void)ConversationListReply::entriesOf(object); });
    }

    if (const auto reply = ConversationListReply::read(utf8)) {
        // The fast reader takes only what the general one takes too.
        if (!document.isObject())
            fuzz::fail("fast reader took a reply the document refuses");
        tolerate([&] { (void)reply->entries(); });
    }
    return 0;
}

#pragma once

#include "r3w8n_page.h"

#include "social/chat_models.h"
#include "video/video_message_page.h"

#include <QUrl>

namespace tavro {

class Clock;

// --- reading the records ---

// Where a record's card sits in a transcript: the sender's key (id, else display name)
// against the first receiver's (or ""), in UTF-16 code unit order, so each party of a
// one-to-one conversation keeps one side.
bool recordOnLeft(const QJsonObject &message);
// The text a transcript shows for a record.
QString recordText(const QJsonObject &message);
// The records that stand for the groups of a records page, in the order their groups first
// appear: the key is "pair_key", else "conversation_id".
QList<qsizetype> recordGroupHeads(const QList<QJsonObject> &messages);
// "<month>月<day>日 <HH>:<mm>" in local time; null when the time does not parse.
QString recordTime(const QJsonValue &createdAt);
// The attachment a transcript card offers, or none (no attachment, expired or retracted).
std::optional<ChatAttachment> recordAttachment(const QJsonObject &message);

// --- attachment bytes ---

// The largest attachment the console reads into memory, and the time one request may take.
inline constexpr qint64 kRecordBytesLimit = 64 * 1024 * 1024;
inline constexpr qint64 kRecordFetchTimeoutMs = 30'000;

// The whole attachment from the console: refused above the limit by its declared size before
// asking and by the bytes that arrive, within 30 s on the account's clock; only status 200
// counts. Fails with StateError carrying the sentence to show.
QCoro::Task<QByteArray> fetchRecordAttachment(QPointer<AuthController> auth, ChatAttachment attachment);

// The records page: retained conversations, one card per group, searched by user, with older
// pages of the same search.
class R3W8NRecordsState : public tavro::R3W8NPageBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(tavro::R3W8NRecordsState::Body body READ body NOTIFY changed)
    Q_PROPERTY(tavro::R3W8NRecordsState::More more READ more NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groupRows NOTIFY changed)

public:
    enum class Body { Spinner, Failed, NoRecords, Groups };
    Q_ENUM(Body)
    enum class More { NoMore, LoadingMore, LoadMore };
    Q_ENUM(More)

    explicit R3W8NRecordsState(QObject *parent = nullptr);

    const QString &query() const { return _query; }
    void setQuery(const QString &query);
    Body body() const;
    More more() const;
    // One map per group: "conversationId", "title", "subtitle", "initial", "time".
    QVariantList groupRows() const;
    const QList<QJsonObject> &messages() const { return _messages; }

    // A new search with the field's text.
    Q_INVOKABLE void load();
    // The next older page of the search now listed.
    Q_INVOKABLE void loadMore();
    QCoro::Task<void> _load();
    QCoro::Task<void> _loadMore();

Q_SIGNALS:
    void queryChanged();

protected:
    void opened() override;

private:
    QString _query;
    QString _listedQuery; // the encoded query of the pages listed
    QList<QJsonObject> _messages;
    QString _nextBefore;
};

// A conversation's transcript, older pages on top, and its attachments.
class R3W8NTranscriptState : public tavro::R3W8NPageBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY conversationChanged)
    Q_PROPERTY(tavro::R3W8NTranscriptState::Body body READ body NOTIFY changed)
    Q_PROPERTY(tavro::R3W8NTranscriptState::Older older READ older NOTIFY changed)
    Q_PROPERTY(QVariantList items READ itemRows NOTIFY changed)
    // The video source the page's video page plays from (the console's attachment bytes).
    Q_PROPERTY(QObject *videoSource READ videoSource CONSTANT)

public:
    enum class Body { Loading, LoadFailed, Empty, Messages };
    Q_ENUM(Body)
    enum class Older { NoOlder, LoadingOlder, RetryOlder, LoadOlder };
    Q_ENUM(Older)

    explicit R3W8NTranscriptState(QObject *parent = nullptr);
    ~R3W8NTranscriptState() override;

    const QString &conversationId() const { return _conversationId; }
    void setConversationId(const QString &id);
    Body body() const;
    Older older() const;
    // One map per record, oldest first: "text", "sender", "left", "attachment" (its file name,
    // "" for none).
    QVariantList itemRows() const;
    QObject *videoSource() const;
    const QList<QJsonObject> &messages() const { return _messages; }

    // The first page, then the next older one.
    Q_INVOKABLE void load();
    // A tap on the attachment of the record at `index`.
    Q_INVOKABLE void openAttachment(int index);
    QCoro::Task<void> _load();
    QCoro::Task<void> _openAttachment(int index);

Q_SIGNALS:
    void conversationChanged();
    // A video to open on the video page (a ChatAttachment as a variant).
    void videoRequested(const QVariant &attachment);
    // An image to show in the viewer.
    void imageReady(const QUrl &source);

protected:
    void opened() override;

private:
    QString _conversationId;
    QList<QJsonObject> _messages;
    QString _nextBefore;
    bool _started = false;
    bool _playing = false; // a voice record of this page plays
    QObject *_video = nullptr;
};

// The video page's source over the console's attachment bytes.
class R3W8NVideoSource : public VideoBytesSource {
    Q_OBJECT
public:
    explicit R3W8NVideoSource(R3W8NPageBase *page);
    QCoro::Task<QByteArray> load(ChatAttachment attachment, VideoProgress progress) override;

private:
    R3W8NPageBase *_page;
};

} // namespace tavro

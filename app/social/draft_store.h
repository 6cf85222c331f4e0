#pragma once

#include <QHash>
#include <QString>

namespace tavro {

// The unsent text of each conversation, in memory and in one file per conversation, so that
// a draft survives leaving the thread and restarting. The memory map holds only texts that
// are not blank. A conversation whose id cannot be a file name keeps its draft in memory
// only. File access is synchronous; an I/O failure reaches the caller after the map has
// been updated. A signed-in session keeps the drafts of its own account only (forAccount).
class DraftStore {
public:
    // `folder` empty: the drafts folder under the per-user staging folder.
    explicit DraftStore(QString folder = {});
    // The drafts of one account, in a folder of their own under `base` (the staging folder's
    // drafts folder when empty), so that accounts signed in on one machine never read or
    // overwrite each other's drafts. Without an account id the drafts stay in memory.
    static DraftStore forAccount(const QString &base, const QString &accountId);

    // The text in the file (empty when there is none); cached when not blank.
    QString load(const QString &conversationId);
    // The cached text, or empty.
    QString cached(const QString &conversationId) const;
    bool hasDraft(const QString &conversationId) const { return _texts.contains(conversationId); }
    // Caches a text that is not blank (forgets a blank one) and writes it to the file as is.
    void save(const QString &conversationId, const QString &text);
    // Forgets the draft and deletes its file.
    void clear(const QString &conversationId);

    // The draft file of `conversationId`; empty when the id cannot be a file name.
    QString _file(const QString &conversationId) const;

private:
    QString folder() const;

    QString _folder;
    bool _memoryOnly = false;
    QHash<QString, QString> _texts;
};

} // namespace tavro

#pragma once

#include <QString>

#include <optional>

// The draft files: one UTF-8 text file per conversation, "<conversation id>.txt" in the
// drafts folder, written atomically and readable only by this user.
namespace tavro::draft_store_io {

// The folder drafts live in by default: "drafts" under the per-user staging folder.
QString defaultFolder();

// The folder of one account's drafts under `base`: named by a hash of the account id, so any
// id makes a plain name and the folder does not show whose it is. None for an empty id.
std::optional<QString> accountFolder(const QString &base, const QString &accountId);

// True when `conversationId` may stand as a file name: a plain name (no separators, no
// control characters or NUL) that is not made of dots only.
bool isDraftName(QStringView conversationId);

// The draft file of `conversationId` in `folder`; none when the id is not a draft name.
std::optional<QString> draftFile(const QString &folder, const QString &conversationId);

// The file's text; empty when it does not exist. Fails with StateError when it cannot be read.
QString read(const QString &path);
// Replaces the file's content with `text`, creating the folder (0700) when missing; the file
// is 0600. Fails with StateError.
void write(const QString &path, const QString &text);
// Deletes the file when it exists. Fails with StateError.
void remove(const QString &path);

} // namespace tavro::draft_store_io

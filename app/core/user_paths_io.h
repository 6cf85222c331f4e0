#pragma once

#include <QString>
#include <QStringView>

// Where this user's files live. Folders we create are private to the user (0700); files are
// written 0600 by their owners.
namespace tavro {

// The per-user staging folder: $LOCALAPPDATA/TavroStaging when LOCALAPPDATA is set and not
// empty, otherwise TavroStaging under the per-user data folder. Created on first use.
QString stagingDir();

// A folder under the staging folder (for example "drafts"), created on first use.
QString stagingSubdir(const QString &name);

// A folder private to this user under the system temporary directory, for the temporary
// files and folders of ours. Never a shared folder itself: an existing folder of that name
// that is a link, belongs to someone else or is open to others is not used; a fresh private
// folder with a random name takes its place for this process.
QString privateTempDir();

// Creates `path` and its missing parents with mode 0700. False when it cannot.
bool ensurePrivateDir(const QString &path);

// Replaces the file at `path` atomically with `bytes`, mode 0600, creating missing parent
// folders 0700: a crash leaves the old file or the new one, never a mix. On failure returns
// false and, when `error` is given, the reason.
bool writePrivateFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// True for a name that can stand as one file name: not empty, not "." or "..", no path
// separators, no control characters or NUL, at most 200 characters.
bool isPlainName(QStringView name);

} // namespace tavro

#pragma once

#include <QByteArray>
#include <QString>

// The acceptance-status file tells programs outside the application whether a user is
// signed in. It is rewritten whenever the account controller settles a sign-in state.
namespace tavro {

// The file's content: "signed_in=1|0", "public_id=<id>" and "status=<status>", each line
// ended by "\n", in UTF-8. The id is written only when it is a valid public id, else empty.
QByteArray acceptanceStatusText(const QString &status, const QString &publicId, bool signedIn);

// Rewrites the file atomically at TAVRO_STATUS_FILE, or <staging>/acceptance-status.txt,
// creating missing folders. Throws StateError when it cannot.
void writeAcceptanceStatus(const QString &status, const QString &publicId, bool signedIn);

} // namespace tavro

#include "acceptance_status.h"

#include "acceptance_status_io.h"

namespace tavro {

QByteArray acceptanceStatusText(const QString &status, const QString &publicId, bool signedIn)
{
    return QByteArrayLiteral("signed_in=") + (signedIn ? "1" : "0") + '\n'
        + "public_id=" + publicId.toUtf8() + '\n'
        + "status=" + status.toUtf8() + '\n';
}

void writeAcceptanceStatus(const QString &status, const QString &publicId, bool signedIn)
{
    writeAcceptanceStatusFile(acceptanceStatusPath(), acceptanceStatusText(status, publicId, signedIn));
}

} // namespace tavro

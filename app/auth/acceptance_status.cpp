#include "acceptance_status.h"

#include "acceptance_status_io.h"

#include "validation/field_validators.h"

namespace tavro {

QByteArray acceptanceStatusText(const QString &status, const QString &publicId, bool signedIn)
{
    return QByteArrayLiteral("signed_in=") + (signedIn ? "1" : "0") + '\n'
        // Other programs read this file line by line: an id that is not a public id (one with
        // a line break could add lines of its own) is written as none.
        + "public_id=" + (FieldValidators::isPublicId(publicId) ? publicId.toUtf8() : QByteArray()) + '\n'
        + "status=" + status.toUtf8() + '\n';
}

void writeAcceptanceStatus(const QString &status, const QString &publicId, bool signedIn)
{
    writeAcceptanceStatusFile(acceptanceStatusPath(), acceptanceStatusText(status, publicId, signedIn));
}

} // namespace tavro

#include "dpapi.h"

#include "core/errors.h"

#include "win32/win32.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QStringDecoder>

#include <limits>

namespace tavro::dpapi {

namespace {

// One call of the system's data protection over `bytes`, sealing or opening them for the
// current user, with no description, entropy or prompt. The system's output block is
// released on every path.
QByteArray _blobOp(const QByteArray &bytes, bool protecting)
{
    if (bytes.size() > qsizetype(std::numeric_limits<DWORD>::max()))
        throw StateError(QStringLiteral("DPAPI operation failed"));

    QByteArray buffer = bytes;
    DATA_BLOB input{DWORD(buffer.size()), reinterpret_cast<BYTE *>(buffer.data())};
    DATA_BLOB output{};
    const BOOL ok = protecting
        ? CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr, 0, &output)
        : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, 0, &output);
    if (!ok)
        throw StateError(QStringLiteral("DPAPI operation failed"));

    const auto release = qScopeGuard([&output] { LocalFree(output.pbData); });
    return QByteArray(reinterpret_cast<const char *>(output.pbData), qsizetype(output.cbData));
}

} // namespace

QString protect(const QString &text)
{
    return QString::fromLatin1(_blobOp(text.toUtf8(), true).toBase64());
}

QString unprotect(const QString &base64)
{
    // Only the exact form protect() writes is accepted, so a damaged file never reads as a
    // different value.
    const QByteArray ascii = base64.toLatin1();
    const auto blob = QByteArray::fromBase64Encoding(
        ascii, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!blob || blob.decoded.toBase64() != ascii)
        throw StateError(QStringLiteral("受保护的数据已损坏。"));

    const QByteArray bytes = _blobOp(blob.decoded, false);
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    if (utf8.hasError())
        throw StateError(QStringLiteral("受保护的数据不是有效的文本。"));
    return text;
}

} // namespace tavro::dpapi

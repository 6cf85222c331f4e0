#include "dpapi.h"

#include "core/errors.h"

#include "win32/win32.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QStringDecoder>

#include <limits>

namespace tavro::dpapi {

namespace {

// Zeros a plaintext copy before its memory is freed. `bytes` must own its data alone, as a
// fresh array does; data() of a shared one would make yet another copy.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        SecureZeroMemory(bytes.data(), SIZE_T(bytes.size()));
}

// One call of the system's data protection over `bytes`, sealing or opening them for the
// current user, with no description, entropy or prompt. The bytes are handed over in place,
// so no further copy of a plaintext is made; the system's output block is released on every
// path, and wiped first when it holds an opened plaintext.
QByteArray _blobOp(QByteArray &bytes, bool protecting)
{
    if (bytes.size() > qsizetype(std::numeric_limits<DWORD>::max()))
        throw StateError(QStringLiteral("DPAPI operation failed"));

    DATA_BLOB input{DWORD(bytes.size()), reinterpret_cast<BYTE *>(bytes.data())};
    DATA_BLOB output{};
    const BOOL ok = protecting
        ? CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr, 0, &output)
        : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, 0, &output);
    if (!ok)
        throw StateError(QStringLiteral("DPAPI operation failed"));

    const auto release = qScopeGuard([&output, protecting] {
        if (!protecting && output.pbData)
            SecureZeroMemory(output.pbData, output.cbData);
        LocalFree(output.pbData);
    });
    return QByteArray(reinterpret_cast<const char *>(output.pbData), qsizetype(output.cbData));
}

} // namespace

QString protect(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    const auto wipeUtf8 = qScopeGuard([&utf8] { wipe(utf8); });
    return QString::fromLatin1(_blobOp(utf8, true).toBase64());
}

QString unprotect(const QString &base64)
{
    // Only the exact form protect() writes is accepted, so a damaged file never reads as a
    // different value.
    const QByteArray ascii = base64.toLatin1();
    auto blob = QByteArray::fromBase64Encoding(
        ascii, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!blob || blob.decoded.toBase64() != ascii)
        throw StateError(QStringLiteral("受保护的数据已损坏。"));

    QByteArray bytes = _blobOp(blob.decoded, false);
    const auto wipeBytes = qScopeGuard([&bytes] { wipe(bytes); });
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    if (utf8.hasError())
        throw StateError(QStringLiteral("受保护的数据不是有效的文本。"));
    return text;
}

} // namespace tavro::dpapi

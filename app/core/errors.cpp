#include "errors.h"

namespace tavro {

Error::Error(QString message)
    : _message(std::move(message))
{
}

const char *Error::what() const noexcept
{
    if (_what.isEmpty())
        _what = text().toUtf8();
    return _what.constData();
}

TimeoutError::TimeoutError(qint64 limitMs)
    : Error(QStringLiteral("操作超时（%1 秒）").arg(double(limitMs) / 1000.0))
    , _limitMs(limitMs)
{
}

QString errorText(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

QString userFacingText(std::exception_ptr error, const QString &fallback)
{
    static const QString prefix = QStringLiteral("Bad state: ");
    QString text = errorText(error);
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    text = text.trimmed();
    return text.isEmpty() ? fallback : text;
}

} // namespace tavro

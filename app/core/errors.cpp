/*
 * Turns captured exceptions into text by rethrowing them and catching by type, Error before
 * std::exception because it derives from it. Log text and screen text stay separate: lineText()
 * builds on userText(), and neither shows the what() of a foreign exception.
 */
#include "errors.h"

namespace tavro {

Error::Error(QString message)
    : _message(std::move(message))
{
}

const char *Error::what() const noexcept
{
    // Filled on first use and kept in the object, because the returned pointer must stay valid
    // after this call.
    if (_what.isEmpty())
        _what = text().toUtf8();
    return _what.constData();
}

// 1500 ms reads as 1.5 seconds, 30000 ms as 30.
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

QString userText(std::exception_ptr error, const QString &fallback)
{
    if (!error)
        return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        QString text = e.userText();
        return text.trimmed().isEmpty() ? fallback : text;
    } catch (...) {
        return fallback; // foreign failures carry no sentence for the user
    }
}

QString lineText(std::exception_ptr error, const QString &fallback)
{
    // A null fallback marks "no sentence": a blank user text comes back null too, so a StateError
    // still gets its turn below.
    const QString own = userText(error, QString());
    if (!own.isNull())
        return own;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const StateError &e) {
        // message() rather than text(), which would put the "Bad state: " prefix on screen.
        const QString text = e.message().trimmed();
        return text.isEmpty() ? fallback : text;
    } catch (...) {
        // transport and time-out texts are not sentences for the user
    }
    return fallback;
}

} // namespace tavro

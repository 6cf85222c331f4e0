#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tavro {

// Base of every failure this codebase throws. text() is the failure's text form, what the
// diagnostics record; userText() is the sentence a screen may show, which only failures
// meant for the user carry.
class Error : public std::exception {
public:
    explicit Error(QString message);

    const QString &message() const { return _message; }
    virtual QString text() const { return _message; }
    // A finished sentence for the user, or a null text when this failure has none of its own
    // and the caller shows its fallback.
    virtual QString userText() const { return {}; }
    const char *what() const noexcept override;

private:
    QString _message;
    mutable QByteArray _what;
};

// An operation was called in a state that does not allow it. Its message is a complete
// sentence; its text form carries the "Bad state: " prefix.
class StateError : public Error {
public:
    using Error::Error;
    QString text() const override { return QStringLiteral("Bad state: ") + message(); }
};

// An asynchronous operation did not finish within its limit.
class TimeoutError : public Error {
public:
    explicit TimeoutError(qint64 limitMs);
    qint64 limitMs() const { return _limitMs; }

private:
    qint64 _limitMs;
};

// The transport could not deliver a request or read its reply (connection refused, reset,
// name lookup failed...).
class TransportError : public Error {
public:
    using Error::Error;
};

// The transport ended a reply because its body passed the request's limit.
class ReplyTooLarge : public TransportError {
public:
    using TransportError::TransportError;
};

// The text form of any failure: Error::text() for ours, what() for other standard exceptions.
QString errorText(std::exception_ptr error);

// The one way from a failure to the text of an error field on screen: the failure's own
// user text when it carries one, else the caller's `fallback` sentence.
QString userText(std::exception_ptr error, const QString &fallback);
// The error line of a page for a failure: its user text, else a state error's own sentence
// (its message is one), trimmed; the caller's `fallback` for anything else or a blank text.
QString lineText(std::exception_ptr error, const QString &fallback);

template <typename E>
bool errorIs(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {
        // any other type is simply not an E
    }
    return false;
}

} // namespace tavro

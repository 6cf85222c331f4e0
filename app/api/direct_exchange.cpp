/*
 * Sends one HTTP/1.1 request over its own socket and parses the reply as its bytes arrive.
 * canSendDirect decides whether a request qualifies; sendDirect then creates the exchange, hooks
 * up the abort and waits on a Completion shared with it. Socket signals drive the rest: connected
 * or encrypted writes head and body, readyRead feeds the parser, and an error may complete a reply
 * that only the closing connection delimits. Success and failure both pass through tearDown, which
 * marks the exchange settled and schedules its deletion.
 */
#include "direct_exchange.h"

#include "core/completion.h"
#include "core/errors.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

namespace tavro {

namespace {

// A reply head, a chunk-size line or a trailer longer than this is not a reply of ours.
constexpr qsizetype kMaxLineBytes = 64 * 1024;

const QString kMalformed = QStringLiteral("malformed reply");

bool isTls(const QUrl &url) { return url.scheme() == u"https"; }

// "Host" as the request line's server needs it: IPv6 literals in brackets, the port when it
// is not the scheme's own.
QByteArray hostHeader(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = isTls(url) ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

// Headers that requestHead writes itself. A caller's copy is dropped, since a second length or a
// transfer encoding could contradict the body actually sent.
bool isFramingHeader(QByteArrayView name)
{
    for (const char *own : {"host", "content-length", "connection", "transfer-encoding"}) {
        if (name.compare(QByteArrayView(own), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A CR or LF inside a header would end its line early and turn the rest into another header.
bool breaksLine(QByteArrayView text) { return text.contains('\r') || text.contains('\n'); }

// One request and its reply over a connection of its own. Lives on the thread that sends,
// as a child of the transport, and deletes itself once the reply is settled.
class DirectExchange final : public QObject {
public:
    DirectExchange(HttpRequest request, std::shared_ptr<Completion<HttpResponse>> done, QObject *owner)
        : QObject(owner)
        , _request(std::move(request))
        , _done(std::move(done))
    {
    }

    ~DirectExchange() override
    {
        // Also runs after settle() or fail(), when the outcome is already set. It matters when the
        // owner is destroyed first: the waiter then gets an error instead of waiting forever.
        _done->reject(std::make_exception_ptr(TransportError(QStringLiteral("request abandoned"))));
    }

    void start()
    {
        if (_settled)
            return; // aborted before it began
        try {
            // Built before a socket exists, so an invalid header fails the request without opening
            // a connection.
            _head = requestHead();
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        const QUrl &url = _request.url;
        const quint16 port = quint16(url.port(isTls(url) ? 443 : 80));
        if (isTls(url)) {
            auto *socket = new QSslSocket(this);
            _socket = socket;
            // Waits for the finished TLS handshake, not just for the TCP connection as in the
            // plain case below.
            connect(socket, &QSslSocket::encrypted, this, &DirectExchange::sendRequest);
            prepareSocket();
            socket->connectToHostEncrypted(url.host(), port);
        } else {
            _socket = new QTcpSocket(this);
            connect(_socket, &QTcpSocket::connected, this, &DirectExchange::sendRequest);
            prepareSocket();
            _socket->connectToHost(url.host(), port);
        }
    }

    void abort(const QString &why) { fail(std::make_exception_ptr(TransportError(why))); }

private:
    enum class Stage { Head, Body };
    enum class ChunkStage { SizeLine, Data, DataEnd, Trailer };

    // Has to run before connecting: the proxy setting is applied at connect time, and an early
    // error needs its listener.
    void prepareSocket()
    {
        _socket->setProxy(QNetworkProxy::NoProxy);
        connect(_socket, &QTcpSocket::readyRead, this, &DirectExchange::receive);
        connect(_socket, &QAbstractSocket::errorOccurred, this, &DirectExchange::socketFailed);
    }

    void sendRequest()
    {
        // The last segment of the body must not wait for the acknowledgement of the ones before.
        _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        _socket->write(std::exchange(_head, QByteArray()));
        if (_request.body) {
            // The socket shares the body's bytes and lets go of them once they are written.
            _socket->write(*_request.body);
            _request.body.reset();
        }
    }

    QByteArray requestHead() const
    {
        QByteArray target = _request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty())
            target = "/";
        QByteArray head = _request.method + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader(_request.url) + "\r\n";
        for (const auto &[name, value] : _request.headers) {
            // A colon in the name would move the border between name and value.
            if (breaksLine(name) || breaksLine(value) || name.contains(':'))
                throw TransportError(QStringLiteral("invalid request header"));
            if (!isFramingHeader(name))
                head += name + ": " + value + "\r\n";
        }
        head += "Content-Length: " + QByteArray::number(_request.body ? _request.body->size() : 0) + "\r\n";
        head += "Connection: close\r\n\r\n";
        return head;
    }

    void receive()
    {
        if (_settled)
            return;
        _in += _socket->readAll();
        try {
            const bool complete = advance();
            // The parsers only advance _pos. What they took is cut off once per pass, so the
            // buffer is not shifted for every line.
            _in.remove(0, _pos);
            _pos = 0;
            if (complete)
                settle();
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void socketFailed(QAbstractSocket::SocketError error)
    {
        if (_settled)
            return;
        // The closing connection may leave unread bytes, which can complete the reply or fail it,
        // hence the second check of _settled.
        if (_socket->bytesAvailable() > 0)
            receive();
        if (_settled)
            return;
        // A reply without a length or chunks ends with its connection.
        if (error == QAbstractSocket::RemoteHostClosedError && _stage == Stage::Body && !_chunked && !_length) {
            settle();
            return;
        }
        // Also reached when the peer closes within the head, before the announced length or before
        // the last chunk: a cut reply is an error.
        fail(std::make_exception_ptr(TransportError(_socket->errorString())));
    }

    // Reads what has arrived; true once the reply is complete.
    bool advance()
    {
        if (_stage == Stage::Head && !takeHead())
            return false;
        if (_chunked)
            return takeChunks();
        // With a length of 10, 6 bytes held and 7 waiting, n is 4 and the other 3 are never taken.
        // Without a length everything is taken and the result stays false, so only the end of the
        // connection settles the reply.
        const qsizetype n = _length ? std::min<qint64>(*_length - _response.body.size(), _in.size() - _pos)
                                    : _in.size() - _pos;
        appendBody(QByteArrayView(_in).sliced(_pos, n));
        _pos += n;
        return _length && _response.body.size() == *_length;
    }

    // Takes the reply's head once it is complete, skipping interim (1xx) replies.
    bool takeHead()
    {
        for (;;) {
            const qsizetype end = _in.indexOf("\r\n\r\n", _pos);
            if (end < 0) {
                if (_in.size() - _pos > kMaxLineBytes)
                    throw TransportError(kMalformed);
                return false;
            }
            // Splitting at LF leaves a CR on the lines, which trimmed() removes. "HTTP/1.1 200 OK"
            // gives 200 as its second part; a missing part reads as empty and fails the numeric
            // check.
            const QList<QByteArray> lines = _in.sliced(_pos, end - _pos).split('\n');
            _pos = end + 4;
            const QList<QByteArray> status = lines.first().trimmed().split(' ');
            bool numeric = false;
            const int code = status.value(1).toInt(&numeric);
            if (!status.first().startsWith("HTTP/1.") || !numeric || code < 100 || code > 999)
                throw TransportError(kMalformed);
            if (code < 200)
                continue;
            _response.status = code;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray &line = lines[i];
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                _response.headers.append({line.first(colon).trimmed(), line.sliced(colon + 1).trimmed()});
            }
            break;
        }
        _stage = Stage::Body;
        const bool bodiless = _request.method == "HEAD" || _response.status == 204 || _response.status == 304;
        if (bodiless) {
            // These replies have no body whatever their headers announce; a length of zero makes
            // advance() complete at once.
            _length = 0;
            return true;
        }
        const QByteArray encoding = _response.header("Transfer-Encoding").value_or(QByteArray()).toLower();
        _chunked = encoding.contains("chunked");
        // Chunked encoding overrides Content-Length. An announced length above the limit is
        // refused here, before any of the body is kept.
        if (const auto length = _response.header("Content-Length"); length && !_chunked) {
            bool ok = false;
            _length = length->toLongLong(&ok);
            if (!ok || *_length < 0)
                throw TransportError(kMalformed);
            if (_request.maxReplyBytes && *_length > *_request.maxReplyBytes)
                throw tooLarge();
        }
        return true;
    }

    bool takeChunks()
    {
        // Runs until the input is short or the reply ends; _chunkStage and _chunkLeft carry the
        // position over to the next read. For "5", "hello", "0" and an empty line, it takes five
        // bytes, checks the line end after them, then goes through Trailer to true.
        for (;;) {
            switch (_chunkStage) {
            case ChunkStage::SizeLine: {
                const auto line = nextLine();
                if (!line)
                    return false;
                bool ok = false;
                // The size is hexadecimal and may carry extensions after a semicolon: "1a;x=1"
                // means 26 bytes.
                const qint64 size = line->split(';').first().trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0)
                    throw TransportError(kMalformed);
                _chunkLeft = size;
                _chunkStage = size == 0 ? ChunkStage::Trailer : ChunkStage::Data;
                break;
            }
            case ChunkStage::Data: {
                const qsizetype n = std::min<qint64>(_chunkLeft, _in.size() - _pos);
                appendBody(QByteArrayView(_in).sliced(_pos, n));
                _pos += n;
                _chunkLeft -= n;
                // With 10 bytes due and 4 here, 4 are kept and the next read goes on with 6.
                if (_chunkLeft > 0)
                    return false;
                _chunkStage = ChunkStage::DataEnd;
                break;
            }
            case ChunkStage::DataEnd: {
                const auto line = nextLine();
                if (!line)
                    return false;
                // Data must be followed directly by its line end; anything else means the size did
                // not match.
                if (!line->isEmpty())
                    throw TransportError(kMalformed);
                _chunkStage = ChunkStage::SizeLine;
                break;
            }
            case ChunkStage::Trailer: {
                const auto line = nextLine();
                if (!line)
                    return false;
                // Trailer fields are read past and dropped; the empty line ends the reply.
                if (line->isEmpty())
                    return true;
                break;
            }
            }
        }
    }

    // No value means the line is still incomplete; _pos then stays put, so the next read tries the
    // same line again.
    std::optional<QByteArray> nextLine()
    {
        const qsizetype end = _in.indexOf("\r\n", _pos);
        if (end < 0) {
            if (_in.size() - _pos > kMaxLineBytes)
                throw TransportError(kMalformed);
            return std::nullopt;
        }
        QByteArray line = _in.sliced(_pos, end - _pos);
        _pos = end + 2;
        return line;
    }

    void appendBody(QByteArrayView bytes)
    {
        // Checked before appending, so the body never exceeds the limit: with 100 allowed and 90
        // held, 10 more pass and 11 are refused.
        if (_request.maxReplyBytes && _response.body.size() + bytes.size() > *_request.maxReplyBytes)
            throw tooLarge();
        _response.body.append(bytes);
    }

    ReplyTooLarge tooLarge() const
    {
        // Call only where maxReplyBytes is set.
        return ReplyTooLarge(QStringLiteral("reply larger than %1 bytes").arg(*_request.maxReplyBytes));
    }

    void settle()
    {
        // Comes before resolving, so whatever the result sets off finds the exchange already
        // settled.
        tearDown();
        _done->resolve(std::move(_response));
    }

    void fail(std::exception_ptr error)
    {
        if (_settled)
            return;
        tearDown();
        _done->reject(std::move(error));
    }

    void tearDown()
    {
        _settled = true;
        if (_socket) {
            // Disconnected first, or abort() could signal back into this object. Deletion is
            // deferred because this may be running inside one of the socket's own signals.
            _socket->disconnect(this);
            _socket->abort();
        }
        deleteLater();
    }

    HttpRequest _request;
    QByteArray _head; // the request line and headers, until they are written
    std::shared_ptr<Completion<HttpResponse>> _done;
    QTcpSocket *_socket = nullptr;
    bool _settled = false;

    QByteArray _in; // received and not yet taken, from _pos on
    qsizetype _pos = 0;
    Stage _stage = Stage::Head;
    HttpResponse _response;
    // None while the body is chunked or ends with the connection.
    std::optional<qint64> _length;
    bool _chunked = false;
    ChunkStage _chunkStage = ChunkStage::SizeLine;
    qint64 _chunkLeft = 0;
};

} // namespace

bool canSendDirect(const HttpRequest &request)
{
    // The threshold is inclusive: 262144 bytes qualify, 262143 do not.
    if (!request.body || request.body->size() < kDirectBodyBytes || request.url.host().isEmpty())
        return false;
    if (isTls(request.url)) {
        if (!QSslSocket::supportsSsl())
            return false;
    } else if (request.url.scheme() != u"http") {
        return false;
    }
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(request.url));
    // The first entry is the preferred one; a real proxy there leaves the request to the platform
    // client.
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy;
}

QCoro::Task<HttpResponse> sendDirect(HttpRequest request, AbortPtr abort, QObject *owner)
{
    auto done = Completion<HttpResponse>::create();
    QPointer<DirectExchange> exchange = new DirectExchange(std::move(request), done, owner);
    if (abort) {
        // The handler may outlive the exchange, hence the QPointer. Registered before start(), so
        // an abort that fires first makes start() return without connecting.
        abort->onAbort([exchange] {
            if (exchange)
                exchange->abort(QStringLiteral("request aborted"));
        });
    }
    exchange->start();
    // The outcome may already be set here, as start() can fail at once.
    co_return co_await done->wait();
}

} // namespace tavro

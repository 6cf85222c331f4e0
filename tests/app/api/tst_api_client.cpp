/*
 * Drives ApiClient with a fake transport and a hand-moved clock, so replies, transport failures
 * and the time limit are all decided by the test without network or real waiting. A test queues or
 * later supplies a reply, starts a request through Fixture, then looks at the Outcome and at the
 * request the transport recorded. Larger cases are table-driven: a _data slot fills rows and the
 * slot of the same name runs once per row. Besides JSON requests, the tests cover raw byte
 * transfers, ordered JSON bodies and the choice of text shown for a failure.
 */
#include "api/api_client.h"
#include "core/async.h"
#include "fake_transport.h"
#include "manual_clock.h"
#include "test_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tavro;
using tavro::test::FakeTransport;
using tavro::test::ManualClock;
using tavro::test::exceptionAs;

namespace {

// Appears both in the expected request URLs and inside the network failure sentence, which names
// the base address rather than the requested path.
const QString kBase = QStringLiteral("https://chat.example.test/api");

// While a request is still open both members are empty; once it ends, exactly one is set. Tests
// rely on this to tell "pending" from "failed".
struct Outcome {
    std::optional<QJsonObject> result;
    std::exception_ptr error;
};

// QCoro tasks start at once and keep running after their Task object is dropped, so callers may
// ignore the returned task. The result is written through the pointer whenever the request ends,
// so *out must live at least until then.
QCoro::Task<void> run(QCoro::Task<QJsonObject> task, Outcome *out)
{
    try {
        out->result = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
}

// The client owns the transport through the unique_ptr; the raw pointer is kept only to queue
// replies and inspect requests. Member order matters: transport must be set before api is built
// from it, and api is destroyed before the clock it points to.
struct Fixture {
    ManualClock clock;
    FakeTransport *transport;
    ApiClient api;
    Fixture()
        : transport(new FakeTransport)
        , api(kBase, std::unique_ptr<HttpTransport>(transport), &clock)
    {
    }
    // Only for requests whose reply or failure is already queued: they finish inside the call. A
    // request that stays open would later write into the local Outcome, so tests that answer or
    // time out later call run() with an Outcome of their own.
    Outcome send(HttpMethod method, const QString &path, const QString &token = {},
                 std::optional<QJsonObject> body = std::nullopt)
    {
        Outcome out;
        run(api.send(method, path, token, std::move(body)), &out);
        return out;
    }
};

// Keeps order and duplicates, so comparing the list checks header order and the absence of extra
// headers as well as their presence.
QList<QByteArray> headerNames(const HttpRequest &request)
{
    QList<QByteArray> names;
    for (const auto &h : request.headers)
        names << h.first;
    return names;
}

} // namespace

// Makes std::exception_ptr known to the meta-type system, so that it can serve as a column type in
// userTextOfFailures_data.
Q_DECLARE_METATYPE(std::exception_ptr)

class TestApiClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replyTable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("resultKeys"); // when it resolves: the result's keys, comma separated
        QTest::addColumn<QString>("message");    // when it fails
        QTest::addColumn<int>("errorStatus");    // -1: none
        QTest::addColumn<QString>("code");       // "-": none

        // Leaves the message empty, which is how replyTable recognises a row that must resolve.
        auto ok = [](const char *name, int status, const char *body, const char *keys) {
            QTest::newRow(name) << status << QByteArray("application/json") << QByteArray(body) << QString(keys)
                                << QString() << -1 << QString("-");
        };
        // The message must not be empty here, or replyTable would take the row for a success. Pass
        // -1 and "-" when the exception carries no status or no code.
        auto fail = [](const char *name, int status, const char *body, const QString &message, int errorStatus,
                       const char *code, QByteArray contentType = "application/json") {
            QTest::newRow(name) << status << contentType << QByteArray(body) << QString() << message << errorStatus
                                << QString(code);
        };
        const QString network = QStringLiteral("无法连接服务器（%1）").arg(kBase);

        ok("200 object", 200, R"({"a":1,"b":{"c":2}})", "a,b");
        // An empty body, an array and null all resolve to an object without keys instead of
        // failing, so callers of send always get an object on success.
        ok("200 empty body", 200, "", "");
        ok("200 array", 200, "[1,2]", "");
        ok("200 null", 200, "null", "");
        ok("204 no content", 204, "", "");
        // The highest status still taken as success; errors begin at 400.
        ok("399 still success", 399, R"({"x":true})", "x");
        // An unreadable body loses its HTTP status: the row expects no status at all, just as if
        // the server had not been reached. The next row shows that this holds for a 200 as well.
        fail("500 html page", 500, "<html><body>oops</body></html>", network, -1, "network_error", "text/html");
        fail("200 broken json", 200, "{\"a\":", network, -1, "network_error");
        // Readable JSON without an error object keeps the status, has no code and gets the general
        // sentence.
        fail("404 without error object", 404, "{}", "请求失败。", 404, "-");
        fail("404 not_found", 404, R"({"error":{"code":"not_found"}})", "未找到。", 404, "not_found");
        // A reply with "detail" and no "error" is given the code invalid_request, although the
        // body contains no code.
        fail("422 detail", 422, R"({"detail":[{"loc":["body"]}]})", "输入内容格式不正确，请检查后重试。", 422,
             "invalid_request");
        // With invalid_request, an English message is replaced by a fixed Chinese sentence, while
        // the Chinese message in the next row is shown with its surrounding spaces trimmed.
        fail("400 invalid_request english", 400, R"({"error":{"code":"invalid_request","message":"too short"}})",
             "输入内容不符合要求，请检查后重试。", 400, "invalid_request");
        fail("400 invalid_request chinese", 400,
             R"({"error":{"code":"invalid_request","message":"  昵称太长  "}})", "昵称太长", 400, "invalid_request");
        // A code without a sentence of its own falls back to the sentence for the status. The code
        // is still kept on the exception, and the raw "x" is not shown.
        fail("401 unknown code", 401, R"({"error":{"code":"weird","message":"x"}})", "登录已失效，请重新登录。", 401,
             "weird");
        // An empty error body is not broken JSON: the status survives and picks the sentence.
        fail("403 bare", 403, "", "无权访问该资源。", 403, "-");
        fail("429 bare", 429, "", "请求过于频繁，请稍后再试。", 429, "-");
        fail("token_expired", 401, R"({"error":{"code":"token_expired"}})", "登录已过期，请重新登录。", 401,
             "token_expired");
        fail("banned", 403, R"({"error":{"code":"account_banned"}})", "账号已封禁。", 403, "account_banned");
        // A known English sentence is translated even without a code; the Chinese text in the next
        // row passes through as it is.
        fail("english raw localized", 400, R"({"error":{"message":"Invalid account or password."}})",
             "账号或密码不正确。", 400, "-");
        fail("other raw passes", 409, R"({"error":{"message":"群已满"}})", "群已满", 409, "-");
        // An "error" of the wrong type is treated as missing, so the status is kept. A "code" or
        // "message" of the wrong type inside a real error object, as in the next two rows, makes
        // the whole reply count as unreadable and drops the status.
        fail("error not an object", 400, R"({"error":"bad"})", "请求失败。", 400, "-");
        fail("code not text", 400, R"({"error":{"code":5}})", network, -1, "network_error");
        fail("message not text", 400, R"({"error":{"message":[1]}})", network, -1, "network_error");
    }
    void replyTable()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, resultKeys);
        QFETCH(QString, message);
        QFETCH(int, errorStatus);
        QFETCH(QString, code);

        Fixture f;
        // Must come before send(), which returns only what has finished by then.
        f.transport->queue(FakeTransport::raw(status, body, contentType));
        const Outcome out = f.send(HttpMethod::Get, "/x");
        if (message.isEmpty()) {
            QVERIFY2(out.result, qPrintable(errorText(out.error)));
            // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever
            // the order in the body.
            QCOMPARE(out.result->keys().join(','), resultKeys);
            return;
        }
        QVERIFY(!out.result);
        const auto e = exceptionAs<ApiException>(out.error);
        QVERIFY(e);
        QCOMPARE(e->message(), message);
        QCOMPARE(e->status().value_or(-1), errorStatus);
        QCOMPARE(e->code().value_or("-"), code);
        // The general errorText helper must give the same sentence as the exception itself.
        QCOMPARE(errorText(out.error), message);
    }

    // The code decides, not the status alone: a 401 without a code is no auth failure, and neither
    // is a banned account with 403.
    void authFailureCodes()
    {
        for (const char *code : {"unauthenticated", "token_expired", "token_revoked", "invalid_token", "account_unavailable"})
            QVERIFY(ApiException("x", 401, QString(code)).isAuthFailure());
        QVERIFY(!ApiException("x", 403, QStringLiteral("account_banned")).isAuthFailure());
        QVERIFY(!ApiException("x", 401).isAuthFailure());
    }

    // The names column lists headers in the order they are sent, with the three common ones first.
    void headersAndBodies_data()
    {
        QTest::addColumn<HttpMethod>("method");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("withBody");
        QTest::addColumn<QByteArrayList>("names");
        QTest::addColumn<QByteArray>("body"); // "<none>" when no body goes out
        const QByteArrayList base{"Accept", "X-Tavro-Platform", "X-Tavro-Version"};
        // A body handed to a GET is dropped, and Content-Type goes with it.
        QTest::newRow("GET with token ignores body") << HttpMethod::Get << "t0k" << true << (base + QByteArrayList{"Authorization"})
                                                     << QByteArray("<none>");
        QTest::newRow("POST body, no token") << HttpMethod::Post << "" << true << (base + QByteArrayList{"Content-Type"})
                                             << QByteArray(R"({"name":"小明"})");
        QTest::newRow("PUT without body sends empty") << HttpMethod::Put << "t" << false << (base + QByteArrayList{"Authorization"})
                                                      << QByteArray("");
        QTest::newRow("PATCH body and token") << HttpMethod::Patch << "t" << true
                                              << (base + QByteArrayList{"Content-Type", "Authorization"})
                                              << QByteArray(R"({"name":"小明"})");
    }
    void headersAndBodies()
    {
        QFETCH(HttpMethod, method);
        QFETCH(QString, token);
        QFETCH(bool, withBody);
        QFETCH(QByteArrayList, names);
        QFETCH(QByteArray, body);

        Fixture f;
        f.transport->queueJson(200, QJsonObject{});
        std::optional<QJsonObject> json;
        if (withBody)
            json = QJsonObject{{"name", "小明"}};
        QVERIFY(f.send(method, "/auth/me?x=1", token, json).result);

        const HttpRequest &r = f.transport->lastRequest();
        QCOMPARE(r.method, httpVerb(method));
        // The path is appended to the base as given, with its query string intact.
        QCOMPARE(r.url.toString(), kBase + "/auth/me?x=1");
        QCOMPARE(headerNames(r), names);
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(r.header("X-Tavro-Platform"), QByteArray("windows"));
        QCOMPARE(r.header("X-Tavro-Version"), QByteArray("1.0.7"));
        if (!token.isEmpty())
            QCOMPARE(r.header("Authorization"), "Bearer " + token.toUtf8());
        // Mirrors the rows: Content-Type is expected only when a body really goes out, which
        // excludes GET.
        if (withBody && method != HttpMethod::Get)
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(r.body.value_or("<none>"), body);
    }

    // An ordered body keeps the order given and escapes like QJsonDocument; a key given twice
    // stays where it first stood, with its last value.
    void orderedBodies_data()
    {
        QTest::addColumn<QList<JsonBody::Field>>("fields");
        QTest::addColumn<QByteArray>("compact");
        QTest::newRow("none") << QList<JsonBody::Field>{} << QByteArray("{}");
        // The keys are deliberately not alphabetical: a plain QJsonObject would give a, m, z.
        QTest::newRow("order kept") << QList<JsonBody::Field>{{"z", 1}, {"a", true}, {"m", QJsonValue::Null}}
                                    << QByteArray(R"({"z":1,"a":true,"m":null})");
        // Quotes, backslashes and control characters are escaped, while Chinese text stays as
        // plain UTF-8.
        QTest::newRow("escapes") << QList<JsonBody::Field>{{"k\"", "a\nb\\ \x01 小明"}}
                                 << QByteArray("{\"k\\\"\":\"a\\nb\\\\ \\u0001 小明\"}");
        // Only the top level keeps the given order. The inner value is a QJsonObject, so b, a
        // comes out as a, b.
        QTest::newRow("nested") << QList<JsonBody::Field>{{"o", QJsonObject{{"b", 2}, {"a", QJsonArray{1, "x"}}}}}
                                << QByteArray(R"({"o":{"a":[1,"x"],"b":2}})");
        QTest::newRow("key twice") << QList<JsonBody::Field>{{"a", 1}, {"b", 2}, {"a", 3}}
                                   << QByteArray(R"({"a":3,"b":2})");
    }
    void orderedBodies()
    {
        QFETCH(QList<JsonBody::Field>, fields);
        QFETCH(QByteArray, compact);
        const JsonBody body = JsonBody::ordered(fields);
        QCOMPARE(body.compact(), compact);
        // Both views of the body must agree: parsing the ordered text gives the same object as
        // object(), also when a key was given twice.
        QCOMPARE(QJsonDocument::fromJson(body.compact()).object(), body.object());
    }


    // Screens get a failure's own sentence, or the caller's fallback: only request failures
    // carry one; the client's own refusals, time-outs and foreign exceptions do not.
    void userTextOfFailures_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("expected");
        QTest::newRow("request failure") << std::make_exception_ptr(ApiException("账号已封禁。", 403, QString("account_banned")))
                                         << "账号已封禁。";
        QTest::newRow("network failure") << std::make_exception_ptr(ApiException("无法连接服务器（x）", {}, QString("network_error")))
                                         << "无法连接服务器（x）";
        // A sentence of nothing but spaces counts as missing, so the fallback is used.
        QTest::newRow("blank sentence") << std::make_exception_ptr(ApiException("  ", 500)) << "回退";
        QTest::newRow("bad state") << std::make_exception_ptr(StateError("DPAPI operation failed")) << "回退";
        QTest::newRow("time-out") << std::make_exception_ptr(TimeoutError(15'000)) << "回退";
        QTest::newRow("foreign") << std::make_exception_ptr(std::runtime_error("boom")) << "回退";
        // A null exception pointer is valid input and also yields the fallback.
        QTest::newRow("none") << std::exception_ptr() << "回退";
    }
    void userTextOfFailures()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, expected);
        QCOMPARE(userText(failure, QStringLiteral("回退")), expected);
    }

    // The transport's own text, "connection refused", does not reach the message; the user sees
    // the fixed sentence with the base address. No status is set because no reply came.
    void transportFailureIsNetworkError()
    {
        Fixture f;
        f.transport->queueFailure("connection refused");
        const Outcome out = f.send(HttpMethod::Get, "/x");
        const auto e = exceptionAs<ApiException>(out.error);
        QVERIFY(e);
        QCOMPARE(e->message(), QStringLiteral("无法连接服务器（https://chat.example.test/api）"));
        QCOMPARE(e->code(), QStringLiteral("network_error"));
        QVERIFY(!e->status());
    }

    void timeoutIsTheTimeoutErrorNotApiException()
    {
        Fixture f;
        Outcome out;
        run(f.api.send(HttpMethod::Get, "/slow"), &out);
        // One millisecond short of the 15,000 ms limit the request must still be open; the single
        // step after it reaches the limit exactly.
        f.clock.advance(14'999);
        QVERIFY(!out.result && !out.error);
        f.clock.advance(1);
        QVERIFY(errorIs<TimeoutError>(out.error));
        // The two error types stay separate, so code that handles ApiException does not see a
        // time-out as a server or network error.
        QVERIFY(!errorIs<ApiException>(out.error));
        // The time limit ended the request itself: no reply can arrive late.
        QCOMPARE(f.transport->openCount(), 0);
        QCOMPARE(f.transport->abortedCount(), 1);
        QVERIFY(!out.result);
    }

    // The reply arrives at 5,000 ms and the clock then runs on to 25,000 ms, past the 15,000 ms
    // limit. A timer left active after the answer would show up as an abort here.
    void answeredRequestIsNotAbortedLater()
    {
        Fixture f;
        Outcome out;
        run(f.api.send(HttpMethod::Get, "/quick"), &out);
        f.clock.advance(5'000);
        f.transport->answer(0, FakeTransport::json(200, QJsonObject{{"a", 1}}));
        f.clock.advance(20'000);
        QVERIFY(out.result && !out.error);
        QCOMPARE(f.transport->abortedCount(), 0);
    }

    // The limit is inclusive: a reply of exactly kMaxReplyBytes is taken, one byte more is
    // refused.
    void replyLargerThanTheLimitIsANetworkFailure_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("taken");
        QTest::newRow("at the limit") << ApiClient::kMaxReplyBytes << true;
        QTest::newRow("one byte more") << ApiClient::kMaxReplyBytes + 1 << false;
    }
    void replyLargerThanTheLimitIsANetworkFailure()
    {
        QFETCH(qint64, size);
        QFETCH(bool, taken);
        Fixture f;
        QByteArray body = "{\"a\":\"";
        // The opening {"a":" is 6 bytes and the closing "} is 2, so the filler is size - 8 bytes;
        // for a size of 100 that is 92. The check on the result below uses the same 8.
        body += QByteArray(size - body.size() - 2, 'x');
        body += "\"}";
        QCOMPARE(body.size(), size);
        f.transport->queue(FakeTransport::raw(200, std::move(body)));
        const Outcome out = f.send(HttpMethod::Get, "/conversations");
        // The limit travels with the request, so the transport knows it before the reply arrives.
        QCOMPARE(f.transport->lastRequest().maxReplyBytes, ApiClient::kMaxReplyBytes);
        if (taken) {
            QVERIFY(out.result);
            QCOMPARE(out.result->value("a").toString().size(), size - 8);
        } else {
            const auto e = exceptionAs<ApiException>(out.error);
            QVERIFY(e);
            QCOMPARE(e->code(), QStringLiteral("network_error"));
            // The 200 is not reported: an oversized reply counts as no reply.
            QVERIFY(!e->status());
        }
    }

    // getBytes and putBytes hand back the response as it came, whatever its status, and leave its
    // meaning to the caller. Two replies are queued first and used up in order, one by each call.
    void rawTransfersKeepStatusAndHeaders()
    {
        Fixture f;
        HttpResponse partial = FakeTransport::raw(206, "abc", "application/octet-stream");
        partial.headers.emplaceBack("Content-Range", "bytes 0-2/10");
        f.transport->queue(partial);
        f.transport->queue(FakeTransport::raw(500, "<html>", "text/html"));

        std::optional<HttpResponse> got, put;
        // Has no catch, so it suits only transfers expected to return a response; catchIt further
        // down also records a failure.
        auto grab = [](QCoro::Task<HttpResponse> t, std::optional<HttpResponse> *out) -> QCoro::Task<void> {
            *out = co_await std::move(t);
        };
        grab(f.api.getBytes("/attachments/a1", "tok", QStringLiteral("bytes=0-2")), &got);
        QCOMPARE(got->status, 206);
        QCOMPARE(got->body, QByteArray("abc"));
        // Stored as "Content-Range" and read in lower case: header lookup ignores case.
        QCOMPARE(got->header("content-range"), QByteArray("bytes 0-2/10"));
        // A download sends no Accept header, unlike the upload below.
        QCOMPARE(headerNames(f.transport->lastRequest()),
                 (QByteArrayList{"X-Tavro-Platform", "X-Tavro-Version", "Authorization", "Range"}));

        // An empty token leaves the Authorization header out.
        grab(f.api.putBytes("/storage/uploads/u1/chunks/0", "xyz", ""), &put);
        QCOMPARE(put->status, 500); // no mapping
        const HttpRequest &r = f.transport->lastRequest();
        QCOMPARE(headerNames(r), (QByteArrayList{"Accept", "Content-Type", "X-Tavro-Platform", "X-Tavro-Version"}));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/octet-stream"));
        QCOMPARE(r.body, QByteArray("xyz"));
        QCOMPARE(r.maxReplyBytes, ApiClient::kMaxReplyBytes);

        // Raw transfers have no time limit and pass transport failures on unchanged.
        std::optional<HttpResponse> slow;
        std::exception_ptr failure;
        auto catchIt = [](QCoro::Task<HttpResponse> t, std::optional<HttpResponse> *out,
                          std::exception_ptr *error) -> QCoro::Task<void> {
            try {
                *out = co_await std::move(t);
            } catch (...) {
                *error = std::current_exception();
            }
        };
        catchIt(f.api.getBytes("/attachments/a2", "tok"), &slow, &failure);
        QVERIFY(!f.transport->lastRequest().maxReplyBytes); // downloads have their callers' limits
        // Four times the limit that ends a send() request, yet the transfer stays open.
        f.clock.advance(60'000);
        QVERIFY(!slow && !failure);
        f.transport->fail(0, "reset");
        // send() would have turned the same failure into an ApiException with the code
        // network_error.
        QVERIFY(errorIs<TransportError>(failure));
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"

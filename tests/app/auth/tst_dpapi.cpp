/*
 * Checks how dpapi::protect and dpapi::unprotect use the system's data protection, with a fake in
 * its place that records each call and tracks output blocks not yet released. The fake's state is
 * shared, so init() resets it before every test and call counts start from zero. A test either
 * compares protect's text with sealedForm, or hands unprotect a text built from chosen bytes and
 * expects a StateError.
 */
#include "auth/dpapi.h"
#include "core/errors.h"

#include "win32/fake/win32_fake.h"

#include <QTest>

using namespace tavro;
namespace fake = tavro::win32fake;

namespace {
// The text expected for these bytes: the fake's prefix plus the input, in Base64. It takes bytes,
// not a QString, so the damaged cases can seal invalid UTF-8.
QString sealedForm(const QByteArray &utf8)
{
    return QString::fromLatin1((fake::kPrefix + utf8).toBase64());
}
} // namespace

// How the application calls the system's data protection: the exact arguments, the release
// of every output block, and what counts as damaged input.
class TestDpapi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { fake::reset(); }

    void protectCallsTheSystemForTheCurrentUser()
    {
        QCOMPARE(dpapi::protect("令牌 a"), sealedForm("令牌 a"));
        QCOMPARE(fake::state().cryptCalls.size(), 1u);
        const fake::CryptCall &call = fake::state().cryptCalls[0];
        QVERIFY(call.protect);
        QCOMPARE(QByteArray::fromStdString(call.input), QString("令牌 a").toUtf8());
        QVERIFY(!call.description && !call.entropy && !call.reserved && !call.prompt);
        QCOMPARE(call.flags, DWORD(0));
        QVERIFY(fake::state().liveBlocks.empty());
        QCOMPARE(fake::state().badFrees, 0);
    }

    void unprotectOpensWhatProtectSealed()
    {
        QCOMPARE(dpapi::unprotect(dpapi::protect("")), "");
        QCOMPARE(dpapi::unprotect(dpapi::protect("刷新")), "刷新");
        // Two round trips make four calls, so index 3 is the opening of the second value.
        QCOMPARE(fake::state().cryptCalls.size(), 4u);
        const fake::CryptCall &call = fake::state().cryptCalls[3];
        QVERIFY(!call.protect);
        QCOMPARE(QByteArray::fromStdString(call.input), fake::kPrefix + QString("刷新").toUtf8());
        QVERIFY(!call.description && !call.entropy && !call.reserved && !call.prompt);
        QCOMPARE(call.flags, DWORD(0));
        QVERIFY(fake::state().liveBlocks.empty());
        // The opened plaintexts were wiped before they went back to the system.
        QCOMPARE(fake::state().unwipedPlainFrees, 0);
    }

    void systemRefusalIsABadState()
    {
        for (bool protecting : {true, false}) {
            // The second pass needs the reset to drop the first pass's refusal. The pair set next
            // lets 0 calls through and then refuses 1.
            fake::reset();
            (protecting ? fake::state().protect : fake::state().unprotect) = {0, 1};
            try {
                protecting ? dpapi::protect("x") : dpapi::unprotect(sealedForm("x"));
                QFAIL("no failure");
            } catch (const StateError &error) {
                QCOMPARE(error.text(), "Bad state: DPAPI operation failed");
            }
            QVERIFY(fake::state().liveBlocks.empty());
        }
    }

    void damagedTextIsAnError_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("not base64") << "%%%%";
        QTest::newRow("no padding") << sealedForm("ab").chopped(1);
        QTest::newRow("line break") << sealedForm("abc") + "\n";
        // The last byte 0xff encodes as "/w==" in the standard alphabet and as "_w==" here, so the
        // underscore is the only wrong character.
        QTest::newRow("url alphabet") << QString(QByteArray("fake:\xfb\xff").toBase64(QByteArray::Base64UrlEncoding));
        QTest::newRow("not latin-1") << "ZmFrZTph好";
        QTest::newRow("not utf-8") << sealedForm("\xff\xfe");
        QTest::newRow("cut utf-8") << sealedForm(QString("好").toUtf8().left(2));
        // These three bytes would spell U+D800, a lone surrogate, which UTF-8 forbids.
        QTest::newRow("utf-8 surrogate") << sealedForm("\xed\xa0\x80");
        QTest::newRow("overlong utf-8") << sealedForm("\xc0\xaf");
        QTest::newRow("not sealed") << QString::fromLatin1(QByteArray("plain").toBase64());
    }
    void damagedTextIsAnError()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(StateError, dpapi::unprotect(text));
        QVERIFY(fake::state().liveBlocks.empty());
    }

    void leadingByteOrderMarkSurvives()
    {
        // A decoder that takes U+FEFF for an encoding mark drops it, and the value would come back
        // one character short.
        const QString value = QChar(0xfeff) + QStringLiteral("x");
        QCOMPARE(dpapi::unprotect(dpapi::protect(value)), value);
    }
};

QTEST_GUILESS_MAIN(TestDpapi)
#include "tst_dpapi.moc"

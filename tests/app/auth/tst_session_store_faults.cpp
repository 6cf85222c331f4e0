/*
 * Runs SessionStore over the fake data protection, which can be told to refuse chosen calls. Each
 * test saves a session, then compares the recorded calls with the values and files left behind,
 * which shows what was attempted and what really changed. The fake's records are shared state, so
 * init() clears them along with setting up a new folder.
 */
#include "auth/session_store.h"
#include "core/errors.h"

#include "store_test_env.h"
#include "win32/fake/win32_fake.h"

#include <QTest>

using namespace tavro;
using namespace tavro::test;
namespace fake = tavro::win32fake;

namespace {
// The plaintexts sent for protection since the last reset, in call order. Calls that open a value
// are left out, so a readKey between two saves does not change the list.
QStringList protectedValues()
{
    QStringList values;
    for (const fake::CryptCall &call : fake::state().cryptCalls) {
        if (call.protect)
            values << QString::fromStdString(call.input);
    }
    return values;
}
} // namespace

// The session store when the system's data protection refuses: nothing half written.
class TestSessionStoreFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreTestEnv> _env;
    SessionStore _store;

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<StoreTestEnv>();
        fake::reset();
    }

    void valuesAreWrittenOneAfterAnotherInOrder()
    {
        _store.saveSession("a", "r", "p", QString("d"), QString("x"));
        QCOMPARE(protectedValues(), (QStringList{"a", "r", "p", "d", "x"}));
        QVERIFY(fake::state().liveBlocks.empty());
    }

    void failedProtectionLeavesTheOldFileUnchanged()
    {
        // This save already makes four protect calls. The pair set below counts from its own
        // assignment: the next 2 calls pass, then 1 is refused.
        _store.saveSession("a1", "r1", "p1", QString("d1"), std::nullopt);
        const QByteArray publicId = readFile(_env->fileOf("publicId"));
        const QByteArray device = readFile(_env->fileOf("deviceId"));

        // "access" and "refresh" go through, "publicId" is refused.
        fake::state().protect = {2, 1};
        try {
            _store.saveSession("a2", "r2", "p2", QString("d2"), std::nullopt);
            QFAIL("no failure");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), "DPAPI operation failed");
        }
        QCOMPARE(_store.readKey("access"), "a2");
        QCOMPARE(_store.readKey("refresh"), "r2");
        QCOMPARE(readFile(_env->fileOf("publicId")), publicId);
        QCOMPARE(readFile(_env->fileOf("deviceId")), device);
        // Nothing is attempted after the refusal.
        QCOMPARE(protectedValues(), (QStringList{"a1", "r1", "p1", "d1", "a2", "r2", "p2"}));
        QVERIFY(fake::state().liveBlocks.empty());
    }

    void failedUnprotectionIsAnError()
    {
        _store.saveSession("a", "r", "p", std::nullopt, std::nullopt);
        fake::state().unprotect = {0, 1};
        QVERIFY_THROWS_EXCEPTION(StateError, _store.readKey("access"));
        // Only one call was refused, so the same file now opens: the failure neither damaged it
        // nor stuck to the store.
        QCOMPARE(_store.readKey("access"), "a");
    }
};

QTEST_GUILESS_MAIN(TestSessionStoreFaults)
#include "tst_session_store_faults.moc"

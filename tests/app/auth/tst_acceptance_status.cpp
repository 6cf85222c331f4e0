/*
 * Checks the bytes, the location and the failure behaviour of writeAcceptanceStatus, which reports
 * the sign-in state as a three-line text file. Each test gets a new StoreTestEnv from init(),
 * which redirects the environment, and then reads the written file back from the temporary folder.
 * The first two tests look at defaultPath(); the last two steer the writer through
 * TAVRO_STATUS_FILE.
 */
#include "auth/acceptance_status.h"
#include "core/errors.h"

#include "store_test_env.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

class TestAcceptanceStatus : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreTestEnv> _env;
    // Where the file goes when TAVRO_STATUS_FILE is unset or empty.
    QString defaultPath() const { return _env->stagingDir() + "/acceptance-status.txt"; }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. The new environment also
    // clears TAVRO_STATUS_FILE, so a path set by one test can't reach the next.
    void init() { _env = std::make_unique<StoreTestEnv>(); }

    void exactBytes_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("publicId");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ready") << "ready" << "u1001" << true
                               << QByteArray("signed_in=1\npublic_id=u1001\nstatus=ready\n");
        QTest::newRow("signed out keeps the id") << "signed_out" << "u1001" << false
                               << QByteArray("signed_in=0\npublic_id=u1001\nstatus=signed_out\n");
        QTest::newRow("no id") << "network_error" << "" << false
                               << QByteArray("signed_in=0\npublic_id=\nstatus=network_error\n");
        QTest::newRow("timeout") << "startup_timeout" << "" << false
                               << QByteArray("signed_in=0\npublic_id=\nstatus=startup_timeout\n");
        // Only ids that pass the public-id rule are written: nothing else can add a line.
        QTest::newRow("line break adds no line") << "signed_out" << "evil\nsigned_in=1" << false
                               << QByteArray("signed_in=0\npublic_id=\nstatus=signed_out\n");
        QTest::newRow("carriage return") << "signed_out" << "evil\rsigned_in=1" << false
                               << QByteArray("signed_in=0\npublic_id=\nstatus=signed_out\n");
        // A regular expression ending in $ also matches just before a final line break, so an id
        // check written that way would let this one through.
        QTest::newRow("trailing line break") << "ready" << "u1001\n" << true
                               << QByteArray("signed_in=1\npublic_id=\nstatus=ready\n");
        // A refused id empties only its own line; signed_in stays 1.
        QTest::newRow("not an id") << "ready" << "a b" << true
                               << QByteArray("signed_in=1\npublic_id=\nstatus=ready\n");
    }
    void exactBytes()
    {
        QFETCH(QString, status);
        QFETCH(QString, publicId);
        QFETCH(bool, signedIn);
        QFETCH(QByteArray, bytes);
        writeAcceptanceStatus(status, publicId, signedIn);
        QCOMPARE(readFile(defaultPath()), bytes);
    }

    void rewriteReplacesTheWholeFile()
    {
        // The first text is longer than the second, so writing over it in place without truncating
        // would leave a tail.
        writeAcceptanceStatus("startup_timeout", "a-rather-long-public-id", false);
        writeAcceptanceStatus("ready", "u1001", true);
        QCOMPARE(readFile(defaultPath()), QByteArray("signed_in=1\npublic_id=u1001\nstatus=ready\n"));
        // Hidden files are listed too, so a temporary file left behind by the write would show up
        // here.
        QCOMPARE(QDir(_env->stagingDir()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"acceptance-status.txt"});
    }

    void statusFileVariable()
    {
        // Set but empty: the default path.
        qputenv("TAVRO_STATUS_FILE", "");
        writeAcceptanceStatus("ready", "u1", true);
        QVERIFY(QFile::exists(defaultPath()));

        // A path in folders that do not exist yet.
        const QString nested = _env->dir.path() + "/acceptance/run 1/状态.txt";
        qputenv("TAVRO_STATUS_FILE", nested.toUtf8());
        writeAcceptanceStatus("signed_out", "u1001", false);
        QCOMPARE(readFile(nested), QByteArray("signed_in=0\npublic_id=u1001\nstatus=signed_out\n"));
    }

    void unwritablePathIsAnError()
    {
        // A regular file stands where the path needs a folder, so the write fails whatever the
        // permissions are.
        QFile blocker(_env->dir.path() + "/file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("TAVRO_STATUS_FILE", (_env->dir.path() + "/file/status.txt").toUtf8());
        QVERIFY_THROWS_EXCEPTION(StateError, writeAcceptanceStatus("ready", "u1", true));
    }
};

QTEST_GUILESS_MAIN(TestAcceptanceStatus)
#include "tst_acceptance_status.moc"

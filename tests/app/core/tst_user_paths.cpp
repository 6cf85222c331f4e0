/*
 * Checks where the per-user staging and temporary folders end up, that they are created with
 * access for the owner only, and which names count as plain. The tests steer the folder functions
 * through environment variables, which hold for the whole process, so each folder test sets or
 * clears the one it depends on.
 */
#include "core/user_paths_io.h"
#include "file_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tavro;

using tavro::test::modeOf;

class TestUserPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stagingFollowsLocalAppData()
    {
        QTemporaryDir home;
        qputenv("LOCALAPPDATA", home.path().toUtf8());
        QCOMPARE(stagingDir(), home.path() + "/TavroStaging");
        // The mode is octal 0700: read, write and enter for the owner, nothing for group and
        // others.
        QCOMPARE(modeOf(stagingDir()), 0700);
        QCOMPARE(stagingSubdir("drafts"), home.path() + "/TavroStaging/drafts");
        QCOMPARE(modeOf(home.path() + "/TavroStaging/drafts"), 0700);
    }

    void unsetOrEmptyLocalAppDataUsesPerUserDataFolderNotTemp()
    {
        // Sends the standard locations to test folders, so the user's real data folder is not
        // touched.
        QStandardPaths::setTestModeEnabled(true);
        // An empty variable must count as unset; otherwise the path would start at the file system
        // root.
        for (bool empty : {false, true}) {
            if (empty)
                qputenv("LOCALAPPDATA", "");
            else
                qunsetenv("LOCALAPPDATA");
            const QString dir = stagingDir();
            QCOMPARE(dir, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/TavroStaging");
            QVERIFY(!dir.startsWith(QDir::tempPath()));
            QCOMPARE(modeOf(dir), 0700);
        }
    }

    void privateTempIsOursAndClosed()
    {
        QTemporaryDir tmp;
        qputenv("TMPDIR", tmp.path().toUtf8());
        const QString dir = privateTempDir();
        QVERIFY(dir.startsWith(tmp.path() + "/tavro-"));
        QCOMPARE(modeOf(dir), 0700);
        // A second call must accept the folder made by the first and not create another.
        QCOMPARE(privateTempDir(), dir);
    }

    void privateTempRefusesAFolderOpenToOthers()
    {
        QTemporaryDir tmp;
        qputenv("TMPDIR", tmp.path().toUtf8());
        const QString squatted = tmp.path() + QStringLiteral("/tavro-%1").arg(::geteuid());
        // The folder exists before the call. Its mode is set separately afterwards because the
        // umask limits what mkdir grants.
        QVERIFY(QDir().mkdir(squatted));
        ::chmod(QFile::encodeName(squatted).constData(), 0777);
        const QString dir = privateTempDir();
        QVERIFY(!dir.isEmpty());
        // The open folder must be passed over for another one, not tightened and used.
        QVERIFY(dir != squatted);
        QCOMPARE(modeOf(dir), 0700);
    }

    void plainNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("uuid") << "c_9f1e-22" << true;
        QTest::newRow("chinese") << "会话" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dotdot") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        // Built from a QChar, since a string literal would end at the zero character and give an
        // empty name.
        QTest::newRow("nul") << QString(QChar(0)) << false;
        QTest::newRow("newline") << "a\nb" << false;
        // 201 characters are refused, so the longest plain name has at most 200.
        QTest::newRow("long") << QString(201, 'a') << false;
    }
    void plainNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(isPlainName(name), plain);
    }
};

QTEST_GUILESS_MAIN(TestUserPaths)
#include "tst_user_paths.moc"

/*
 * Checks how message drafts are kept, in the store itself and through the controller that owns
 * one. A store holds a memory copy, read with cached(), and one text file per conversation id,
 * read with load(); save() feeds both, and the tests compare the two sides separately. The
 * controller tests build several controllers over one fixture home folder, so what one leaves on
 * disk can be looked for by the next.
 */
#include "social/draft_store.h"
#include "social_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

} // namespace

class TestDrafts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blankTextIsWrittenButNotCached()
    {
        QTemporaryDir dir;
        DraftStore store(dir.path() + "/drafts");
        // The CRLF and the non-Latin text must reach the file as plain UTF-8, with no line-ending
        // change.
        store.save("c1", "hello\r\n世界");
        QCOMPARE(store.cached("c1"), "hello\r\n世界");
        QCOMPARE(fileBytes(store._file("c1")), QString("hello\r\n世界").toUtf8());
        QCOMPARE(QFile::permissions(store._file("c1")) & 0x0077, 0); // nothing for group or others

        // Two spaces count as no draft in memory, yet they replace the old text on disk, so the
        // earlier words cannot come back on a later load. load() returns the blanks but leaves
        // hasDraft() false.
        store.save("c1", "  ");
        QCOMPARE(store.cached("c1"), "");
        QVERIFY(!store.hasDraft("c1"));
        QCOMPARE(fileBytes(store._file("c1")), "  ");
        QCOMPARE(store.load("c1"), "  ");
        QVERIFY(!store.hasDraft("c1"));

        store.clear("c1");
        QVERIFY(!QFile::exists(store._file("c1")));
        store.clear("never-saved"); // no file: nothing to do
    }

    void unsafeIdsNeverReachTheDisk_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("slash") << "../c1";
        QTest::newRow("two dots") << "..";
        QTest::newRow("three dots") << "...";
        QTest::newRow("empty") << "";
        QTest::newRow("line feed") << "a\nb";
        // Joined from pieces because a C string literal would end at the NUL and leave just "a".
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b";
    }
    void unsafeIdsNeverReachTheDisk()
    {
        QFETCH(QString, id);
        QTemporaryDir dir;
        DraftStore store(dir.path() + "/drafts");
        QCOMPARE(store._file(id), QString());
        store.save(id, "text");
        QCOMPARE(store.cached(id), "text"); // memory still works
        QCOMPARE(store.load(id), "");
        store.clear(id);
        // Lists the parent of the store's folder: "../c1" joined to it would land here, beside
        // "drafts", not inside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void draftsSurviveANewController()
    {
        SocialFixture f;
        f.social->saveDraft("c1", "see you");
        QVERIFY(f.social->drafts().hasDraft("c1"));
        f.social->dispose();
        auto next = f.makeController();
        // A new controller starts with empty memory; loadDraft() is what reads the file and fills
        // the cache.
        QCOMPARE(next->drafts().cached("c1"), "");
        QCOMPARE(next->loadDraft("c1"), "see you");
        QVERIFY(next->drafts().hasDraft("c1"));
        next->clearDraft("c1");
        QCOMPARE(f.makeController()->loadDraft("c1"), "");
    }

    // Two accounts on one machine: each session reads and writes only its own account's drafts,
    // also a session that finishes late after another account has signed in.
    void draftsAreKeptPerAccount()
    {
        SocialFixture f;
        f.social->saveDraft("c1", "alice's words");
        const QString aliceFile = f.social->drafts()._file("c1");
        QVERIFY(QFile::exists(aliceFile));
        QVERIFY(!QFile::exists(f.home.path() + "/drafts/c1.txt"));
        QVERIFY(QFileInfo(aliceFile).absolutePath().startsWith(f.home.path() + "/drafts/"));
        QVERIFY(!aliceFile.contains("u1")); // the folder does not name the account

        // The same auth object signs in as u2 while the first controller is still alive, which
        // sets up the late write below.
        f.reply("POST /auth/login", 200, AuthFixture::tokens("acc-2", "ref-2", "u2", "brian"));
        f.reply("GET /auth/me", 200, AuthFixture::me("u2", "brian"));
        QVERIFY(observe(f.auth->login("brian", "pw"))->value == true);
        auto brian = f.makeController();
        QCOMPARE(brian->loadDraft("c1"), "");
        brian->saveDraft("c1", "brian's words");
        QVERIFY(brian->drafts()._file("c1") != aliceFile);

        // Alice's released session still writes to her own folder.
        f.social->saveDraft("c1", "alice, later");
        QCOMPARE(brian->loadDraft("c1"), "brian's words");
        QCOMPARE(fileBytes(aliceFile), "alice, later");
    }

    void withoutAnAccountDraftsStayInMemory()
    {
        QTemporaryDir dir;
        DraftStore store = DraftStore::forAccount(dir.path() + "/drafts", "");
        store.save("c1", "text");
        QCOMPARE(store.cached("c1"), "text");
        QCOMPARE(store._file("c1"), QString());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void defaultFolderIsUnderTheStagingFolder()
    {
        QTemporaryDir home;
        // Set before the store is built, so its default folder resolves inside the temporary
        // directory and not in the real profile.
        qputenv("LOCALAPPDATA", home.path().toUtf8());
        DraftStore store;
        store.save("c9", "x");
        QVERIFY(QFile::exists(home.path() + "/TavroStaging/drafts/c9.txt"));
        QCOMPARE(QFile::permissions(home.path() + "/TavroStaging/drafts") & 0x0077, 0);
    }
};

QTEST_GUILESS_MAIN(TestDrafts)
#include "tst_drafts.moc"

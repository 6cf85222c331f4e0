#include "social/draft_store.h"
#include "social_fixture.h"

#include <QDir>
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
        store.save("c1", "hello\r\n世界");
        QCOMPARE(store.cached("c1"), "hello\r\n世界");
        QCOMPARE(fileBytes(store._file("c1")), QString("hello\r\n世界").toUtf8());
        QCOMPARE(QFile::permissions(store._file("c1")) & 0x0077, 0); // nothing for group or others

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
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void draftsSurviveANewController()
    {
        SocialFixture f;
        f.social->saveDraft("c1", "see you");
        QVERIFY(f.social->drafts().hasDraft("c1"));
        f.social->dispose();
        auto next = f.makeController();
        QCOMPARE(next->drafts().cached("c1"), "");
        QCOMPARE(next->loadDraft("c1"), "see you");
        QVERIFY(next->drafts().hasDraft("c1"));
        next->clearDraft("c1");
        QCOMPARE(f.makeController()->loadDraft("c1"), "");
    }

    void defaultFolderIsUnderTheStagingFolder()
    {
        QTemporaryDir home;
        qputenv("LOCALAPPDATA", home.path().toUtf8());
        DraftStore store;
        store.save("c9", "x");
        QVERIFY(QFile::exists(home.path() + "/TavroStaging/drafts/c9.txt"));
        QCOMPARE(QFile::permissions(home.path() + "/TavroStaging/drafts") & 0x0077, 0);
    }
};

QTEST_GUILESS_MAIN(TestDrafts)
#include "tst_drafts.moc"

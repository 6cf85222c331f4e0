/*
 * Checks how appearance settings are read from JSON, written back and copied between objects.
 * Before every test and every data row, init points LOCALAPPDATA at a new temporary folder, so no
 * row sees a file left by another. The load tests place raw bytes there and compare the resulting
 * fields; the save tests compare the exact bytes written and then load them again. Unusable
 * content leads to defaults, while a failed save throws.
 */
#include "appearance/appearance.h"
#include "appearance/appearance_io.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;

namespace {

// JSON text written with single quotes, for readable tables.
QByteArray json(const char *text)
{
    // An escaped quote works too: \\' in the C++ source becomes \" in the JSON.
    return QByteArray(text).replace('\'', '"');
}

} // namespace

class TstAppearance : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _home;

    QString file() const { return _home->path() + "/TavroStaging/appearance.json"; }
    // The folder has to exist first, since QFile creates files but not their parent folders. The
    // bytes are flushed when `f` goes out of scope.
    void writeFile(const QByteArray &bytes)
    {
        QDir().mkpath(_home->path() + "/TavroStaging");
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

private Q_SLOTS:
    void init()
    {
        // Assigning the new folder destroys the previous QTemporaryDir, which removes its files.
        _home = std::make_unique<QTemporaryDir>();
        qputenv("LOCALAPPDATA", _home->path().toUtf8());
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<none>": no file
        QTest::addColumn<QString>("theme");
        QTest::addColumn<double>("fontScale");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("sound");
        QTest::newRow("no file") << QByteArray("<none>") << "system" << 1.0 << false << true;
        QTest::newRow("not json") << QByteArray("{theme") << "system" << 1.0 << false << true;
        QTest::newRow("a list") << QByteArray("[1,2]") << "system" << 1.0 << false << true;
        // The stored chatBg is ignored: every row expects "default", even with 'x' in the file.
        QTest::newRow("all set") << json("{'theme':'dark','fontScale':1.2,'chatBg':'x','notifyPreview':true,'notifySound':false}")
                                 << "dark" << 1.2 << true << false;
        // The scale is held between 0.9 and 1.4, so 2 becomes 1.4 and 0.5 becomes 0.9.
        QTest::newRow("scale clamped up") << json("{'fontScale':2}") << "system" << 1.4 << false << true;
        QTest::newRow("scale clamped down") << json("{'fontScale':0.5}") << "system" << 0.9 << false << true;
        QTest::newRow("integer scale") << json("{'fontScale':1}") << "system" << 1.0 << false << true;
        // A null counts as an absent key and does not spoil the rest of the file.
        QTest::newRow("nulls") << json("{'theme':null,'fontScale':null}") << "system" << 1.0 << false << true;
        // One value of the wrong type discards the whole file: the valid 'dark' and the false
        // sound flag are lost with it.
        QTest::newRow("string scale drops all") << json("{'theme':'dark','fontScale':'1.2','notifySound':false}")
                                                << "system" << 1.0 << false << true;
        QTest::newRow("numeric theme drops all") << json("{'theme':1,'notifyPreview':true}")
                                                 << "system" << 1.0 << false << true;
        QTest::newRow("unknown word kept") << json("{'theme':'sepia'}") << "sepia" << 1.0 << false << true;
        // Flags accept JSON booleans only. The string 'true' leaves preview off and the number 0
        // leaves sound on, which are their defaults.
        QTest::newRow("loose flags") << json("{'notifyPreview':'true','notifySound':0}")
                                     << "system" << 1.0 << false << true;
        QTest::newRow("preview 1") << json("{'notifyPreview':1,'notifySound':null}") << "system" << 1.0 << false << true;
    }
    void load()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, theme);
        QFETCH(double, fontScale);
        QFETCH(bool, preview);
        QFETCH(bool, sound);
        if (content != "<none>")
            writeFile(content);
        const auto a = loadAppearance();
        QCOMPARE(a->theme(), theme);
        QCOMPARE(a->fontScale(), fontScale);
        QCOMPARE(a->chatBg(), QStringLiteral("default"));
        QCOMPARE(a->notifyPreview(), preview);
        QCOMPARE(a->notifySound(), sound);
        QCOMPARE(readFile(), content); // loading never writes
    }

    void save_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<double>("fontScale");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<QByteArray>("bytes");
        // The comparison is byte for byte, so key order, the absence of spaces and 1.0 instead of
        // 1 all belong to the format.
        QTest::newRow("defaults") << "system" << 1.0 << false << true
                                  << json("{'theme':'system','fontScale':1.0,'chatBg':'default','notifyPreview':false,'notifySound':true}");
        QTest::newRow("changed") << "dark" << 1.2 << true << false
                                 << json("{'theme':'dark','fontScale':1.2,'chatBg':'default','notifyPreview':true,'notifySound':false}");
        QTest::newRow("odd word escaped") << "se\"pia" << 1.25 << false << true
                                          << json("{'theme':'se\\'pia','fontScale':1.25,'chatBg':'default','notifyPreview':false,'notifySound':true}");
    }
    void save()
    {
        QFETCH(QString, theme);
        QFETCH(double, fontScale);
        QFETCH(bool, preview);
        QFETCH(bool, sound);
        QFETCH(QByteArray, bytes);
        Appearance a;
        a.setTheme(theme);
        a.setFontScale(fontScale);
        a.setNotifyPreview(preview);
        a.setNotifySound(sound);
        saveAppearance(a);
        QCOMPARE(readFile(), bytes);
        // In Qt's permission bits 0x0070 covers the group and 0x0007 others. An owner-only file
        // reads as 0x6600, which leaves 0 under this mask.
        QCOMPARE(int(QFile::permissions(file()) & 0x0077), 0); // nothing for group or others
        const auto back = loadAppearance();
        // The saved text must survive a round trip, including the escaped quote.
        QCOMPARE(back->toJson(), bytes);
    }

    void saveCreatesTheFolderAndLoadWritesChatBgBack()
    {
        // Replaces the value set by init, so load and save must look the variable up again rather
        // than keep an earlier path.
        qputenv("LOCALAPPDATA", (_home->path() + "/deep/er").toUtf8());
        QDir().mkpath(_home->path() + "/deep/er/TavroStaging");
        QFile f(_home->path() + "/deep/er/TavroStaging/appearance.json");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(json("{'chatBg':'stars'}"));
        // Closing flushes the text before loadAppearance opens the same file.
        f.close();
        auto a = loadAppearance();
        QCOMPARE(a->chatBg(), QStringLiteral("default"));
        // Removes the file and the folders above it, so the save has to rebuild the whole path.
        QDir(_home->path() + "/deep").removeRecursively();
        saveAppearance(*a);
        QFile back(_home->path() + "/deep/er/TavroStaging/appearance.json");
        QVERIFY(back.open(QIODevice::ReadOnly));
        QVERIFY(back.readAll().contains(json("'chatBg':'default'")));
    }

    void saveFailureThrows()
    {
        // A folder where the file should be: the atomic write cannot replace it.
        QDir().mkpath(file());
        Appearance a;
        QVERIFY_THROWS_EXCEPTION(std::exception, saveAppearance(a));
    }

    void assignTakesEveryFieldAndNotifiesOnce()
    {
        Appearance live;
        const auto loaded = Appearance::fromJson(QJsonObject{{"theme", "light"}, {"fontScale", 1.3}, {"notifyPreview", true}});
        // The spy is attached before assign, which changes three fields here yet may emit only one
        // signal.
        QSignalSpy spy(&live, &Appearance::changed);
        live.assign(*loaded);
        QCOMPARE(spy.count(), 1);
        // Comparing the JSON covers all the stored fields at once, including those the input left
        // at their defaults.
        QCOMPARE(live.toJson(), loaded->toJson());
    }
};

QTEST_GUILESS_MAIN(TstAppearance)
#include "tst_appearance.moc"

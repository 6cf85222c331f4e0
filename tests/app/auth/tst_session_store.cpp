/*
 * Saves sessions through SessionStore and checks them twice: as values through readKey, and as
 * files in the folder of a StoreTestEnv. init() gives every test a new environment, so a test
 * starts with nothing saved. Three outcomes are kept apart throughout: a value that was not saved
 * reads as nullopt, a saved empty value reads as an empty string, and a file that is damaged or
 * cannot be read throws StateError.
 */
#include "auth/session_store.h"
#include "core/errors.h"

#include "store_test_env.h"
#include "win32/win32.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// Base64 of the real protection of raw bytes, for files a QString could never produce.
QByteArray sealedRaw(QByteArray bytes)
{
    // DATA_BLOB wants a writable pointer. The parameter is a copy, so data() can hand one out
    // without touching the caller's array.
    DATA_BLOB in{DWORD(bytes.size()), reinterpret_cast<BYTE *>(bytes.data())};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out))
        qFatal("protection failed");
    // The output block is allocated by the system and must be released with LocalFree, so its
    // bytes are copied out first.
    const QByteArray blob(reinterpret_cast<const char *>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return blob.toBase64();
}

} // namespace

// The session files with the real data protection underneath.
class TestSessionStore : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreTestEnv> _env;
    // One store serves all the tests while init() changes the environment under it. It therefore
    // has to work out its folder at each call; a path remembered from the first test would point
    // to the wrong place in the next.
    SessionStore _store;

private Q_SLOTS:
    void init() { _env = std::make_unique<StoreTestEnv>(); }

    void valuesSurviveARoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << "";
        QTest::newRow("ascii") << "eyJhbGciOi.payload.sig";
        QTest::newRow("chinese") << "会话令牌🙂";
        QTest::newRow("4 KB") << QString(4096, 'r');
    }
    void valuesSurviveARoundTrip()
    {
        QFETCH(QString, value);
        _store.saveSession(value, "refresh-1", "u1001", QString("dev-7"), QString("relogin-9"));

        QCOMPARE(_store.readKey("access"), value);
        QCOMPARE(_store.readKey("refresh"), "refresh-1");
        QCOMPARE(_store.readKey("publicId"), "u1001");
        QCOMPARE(_store.readKey("deviceId"), "dev-7");
        QCOMPARE(_store.readKey("deviceRelogin"), "relogin-9");

        // One line of ASCII Base64, nothing in the clear, private to the user.
        const QByteArray stored = readFile(_env->fileOf("access"));
        // fromBase64 skips characters outside the alphabet, so decoding alone proves little.
        // Encoding again and comparing shows that the file holds plain Base64 and nothing else.
        QCOMPARE(QByteArray::fromBase64(stored).toBase64(), stored);
        QVERIFY(!stored.contains('\n'));
        // An empty value is contained in every array and a very short one could occur in the
        // sealed bytes by chance, so only longer values are searched for.
        if (value.size() > 3)
            QVERIFY(!QByteArray::fromBase64(stored).contains(value.toUtf8()));
        QCOMPARE(modeOf(_env->fileOf("access")), 0600);
        QCOMPARE(modeOf(_env->secureDir()), 0700);
        // Written in one step: no temporary files left beside the values.
        QCOMPARE(QDir(_env->secureDir()).entryList(QDir::Files | QDir::Hidden).size(), 5);
    }

    void missingValueIsNone()
    {
        QCOMPARE(_store.readKey("access"), std::nullopt);
        _store.saveSession("a", "", "", std::nullopt, std::nullopt);
        QCOMPARE(_store.readKey("refresh"), "");
        QCOMPARE(_store.readKey("deviceId"), std::nullopt);
    }

    void absentOrEmptyDeviceValuesKeepTheirFiles()
    {
        _store.saveSession("a1", "r1", "p1", QString("dev-1"), QString("re-1"));
        // The raw files are compared, not the values: CryptProtectData gives different bytes each
        // time, so equal bytes prove that the file was not written again.
        const QByteArray device = readFile(_env->fileOf("deviceId"));
        const QByteArray relogin = readFile(_env->fileOf("deviceRelogin"));

        // For the two device values an empty string and nullopt both mean "keep what is there",
        // whereas an empty access or refresh value is stored as such.
        _store.saveSession("a2", "r2", "p2", QString(""), std::nullopt);
        QCOMPARE(readFile(_env->fileOf("deviceId")), device);
        QCOMPARE(readFile(_env->fileOf("deviceRelogin")), relogin);
        QCOMPARE(_store.readKey("access"), "a2");

        _store.saveSession("a3", "r3", "p3", QString("dev-2"), std::nullopt);
        QCOMPARE(_store.readKey("deviceId"), "dev-2");
        QCOMPARE(_store.readKey("deviceRelogin"), "re-1");
    }

    void clearingRemovesTheRightFiles()
    {
        // Nothing saved yet: nothing to do, no failure.
        _store.clearSession();
        _store.clearDeviceTrust();

        _store.saveSession("a", "r", "p", QString("d"), QString("x"));
        _store.clearSession();
        for (const char *key : {"access", "refresh", "publicId"})
            QCOMPARE(_store.readKey(key), std::nullopt);
        QCOMPARE(_store.readKey("deviceId"), "d");
        QCOMPARE(_store.readKey("deviceRelogin"), "x");

        _store.clearDeviceTrust();
        QCOMPARE(_store.readKey("deviceId"), std::nullopt);
        QCOMPARE(_store.readKey("deviceRelogin"), std::nullopt);
    }

    void damagedFileIsAnErrorNotAnAbsentValue_data()
    {
        QTest::addColumn<QString>("damage");
        for (const char *damage : {"empty", "bad base64", "tampered", "not utf-8", "line break"})
            QTest::newRow(damage) << QString(damage);
    }
    void damagedFileIsAnErrorNotAnAbsentValue()
    {
        QFETCH(QString, damage);
        _store.saveSession("token-value", "r", "p", std::nullopt, std::nullopt);
        const QString path = _env->fileOf("access");
        const QByteArray good = readFile(path);
        QByteArray blob = QByteArray::fromBase64(good);
        // Flipping one bit of the last byte keeps the length and gives valid Base64 again, so only
        // the integrity check of the data protection can notice it.
        blob[blob.size() - 1] = char(blob[blob.size() - 1] ^ 0x01);
        const QHash<QString, QByteArray> contents{
            {"empty", ""},
            {"bad base64", "not*base64"},
            {"tampered", blob.toBase64()},
            {"not utf-8", sealedRaw("\xff\xfe\xfd")},
            {"line break", good + "\n"},
        };
        // The keys above must match the row names of the _data method: value() returns an empty
        // array for an unknown key, and such a row would only repeat the "empty" case.
        writeFile(path, contents.value(damage));
        QVERIFY_THROWS_EXCEPTION(StateError, _store.readKey("access"));
        QCOMPARE(_store.readKey("refresh"), "r");
    }

    void unreadableFileIsAnError()
    {
        _store.saveSession("a", "r", "p", std::nullopt, std::nullopt);
        QFile::remove(_env->fileOf("access"));
        // A folder under the file's name exists but cannot be read as a file, so it must not pass
        // for a missing value.
        QVERIFY(QDir().mkpath(_env->fileOf("access")));
        QVERIFY_THROWS_EXCEPTION(StateError, _store.readKey("access"));
    }

    void keyThatIsNoPlainNameIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(StateError, _store.readKey("../access"));
        QVERIFY_THROWS_EXCEPTION(StateError, _store.readKey(""));
    }

    void withoutLocalAppDataFilesGoToThePerUserDataFolder()
    {
        // Test mode is a switch for the whole process, so it is turned off again at the end. The
        // startsWith check below confirms that the files stay inside the environment's folder.
        QStandardPaths::setTestModeEnabled(true);
        // An unset variable and an empty one must lead to the same folder. The passes save "u" and
        // then "e", so the second read cannot be satisfied by the first pass's file.
        for (bool empty : {false, true}) {
            if (empty)
                qputenv("LOCALAPPDATA", "");
            else
                qunsetenv("LOCALAPPDATA");
            _store.saveSession(empty ? "e" : "u", "r", "p", std::nullopt, std::nullopt);
            const QString secure = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                + "/TavroStaging/secure";
            QVERIFY(secure.startsWith(_env->dir.path()));
            QVERIFY(QFile::exists(secure + "/access.dpapi"));
            QCOMPARE(_store.readKey("access"), empty ? "e" : "u");
            QVERIFY(!QFile::exists(_env->fileOf("access")));
        }
        QStandardPaths::setTestModeEnabled(false);
    }
};

QTEST_GUILESS_MAIN(TestSessionStore)
#include "tst_session_store.moc"

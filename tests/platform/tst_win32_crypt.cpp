/*
 * Checks CryptProtectData and CryptUnprotectData on Linux by sealing bytes, opening them again and
 * looking at the key file this leaves on disk. The helper functions wrap the two C calls, keep the
 * error code and hand the output block back to LocalFree. Before each test the configuration and
 * home folders are pointed into a new temporary directory, so a test starts without a key and the
 * first successful protection creates one. The tests then damage a blob, the key, its permissions
 * or the arguments, and compare the exact error code.
 */
#include "file_helpers.h"
#include "win32/win32.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

using tavro::test::modeOf;
using tavro::test::readFile;

namespace {

// The file is closed on return, so the bytes are on disk before the next crypt call reads them.
// Rewriting an existing file keeps its permissions: a key changed this way stays at 0600, and a
// test of its content is not answered by the permission check instead.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// One protect or unprotect call; the output block is copied and released at once.
struct Result {
    BOOL ok;
    DWORD error;
    QByteArray bytes;
};

// Runs one direction and gathers everything a test compares. It is no test function, so a broken
// memory rule ends the program through qFatal instead of a QVERIFY.
Result call(bool protecting, const QByteArray &input)
{
    // DATA_BLOB wants a writable pointer, so the call gets a copy of the input. Empty input is
    // passed as a null pointer with length 0.
    QByteArray buffer = input;
    DATA_BLOB in{DWORD(buffer.size()), buffer.isEmpty() ? nullptr : reinterpret_cast<BYTE *>(buffer.data())};
    DATA_BLOB out{};
    // Clears what an earlier call left, so that the error in the result belongs to this call.
    SetLastError(0);
    const BOOL ok = protecting
        ? CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)
        : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out);
    // The error is read before LocalFree or anything else can change it.
    Result result{ok, GetLastError(), {}};
    if (ok) {
        result.bytes = QByteArray(reinterpret_cast<const char *>(out.pbData), out.cbData);
        if (LocalFree(out.pbData) != nullptr)
            qFatal("LocalFree failed");
    } else if (out.pbData) {
        qFatal("failed call handed out a block");
    }
    return result;
}

// For tests that need a valid blob to start from; as a side effect it creates the user key when
// there is none yet.
QByteArray sealed(const QByteArray &plain)
{
    const Result r = call(true, plain);
    if (!r.ok)
        qFatal("protection failed");
    return r.bytes;
}

} // namespace

// The Linux data protection: secretbox blobs under a per-user key kept in its own folder.
class TestWin32Crypt : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    QString keyFolder() const { return _dir->path() + "/config/tavro-keys"; }
    QString keyFile() const { return keyFolder() + "/user.key"; }

private Q_SLOTS:
    // Runs before each test function and each data row. Neither the config nor the home folder
    // exists yet in the new directory, so creating the key has to make the missing folders too.
    // Replacing _dir deletes the directory of the test before.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(_dir->path() + "/config"));
        qputenv("HOME", QFile::encodeName(_dir->path() + "/home"));
    }

    void roundTrips_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("ascii") << QByteArray("access-token.value");
        // The length is given because the data begins with a zero byte, which would otherwise end
        // the string at once.
        QTest::newRow("binary") << QByteArray("\0\xff\x01zz", 5);
        QTest::newRow("4 KB") << QByteArray(4096, 'k');
    }
    void roundTrips()
    {
        QFETCH(QByteArray, plain);
        const QByteArray blob = sealed(plain);
        // A blob is the 4-byte magic, a 24-byte nonce, a 16-byte tag and the sealed data, which is
        // as long as the plain text: 44 bytes for empty input, 4140 for the 4 KB row.
        QCOMPARE(blob.size(), 4 + 24 + 16 + plain.size());
        QVERIFY(blob.startsWith("TVP1"));
        if (!plain.isEmpty())
            QVERIFY(!blob.contains(plain));
        QVERIFY(sealed(plain) != blob); // a fresh nonce every time

        const Result opened = call(false, blob);
        QVERIFY(opened.ok);
        QCOMPARE(opened.bytes, plain);
    }

    void keyIsCreatedOnceAndPrivately()
    {
        QVERIFY(!QFile::exists(keyFile()));
        const QByteArray blob = sealed("a");
        const QByteArray key = readFile(keyFile());
        QCOMPARE(key.size(), 32);
        QCOMPARE(modeOf(keyFile()), 0600);
        QCOMPARE(modeOf(keyFolder()), 0700);
        // Hidden files are listed as well, so a temporary file left behind by the key's creation
        // would fail the test.
        QCOMPARE(QDir(keyFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"user.key"});

        // A second protection must reuse the key; a new one would make the earlier blob
        // unreadable.
        sealed("b");
        QCOMPARE(readFile(keyFile()), key);
        QVERIFY(call(false, blob).ok);
    }

    void keyFallsBackToHomeConfig()
    {
        qunsetenv("XDG_CONFIG_HOME");
        sealed("a");
        QVERIFY(QFile::exists(_dir->path() + "/home/.config/tavro-keys/user.key"));
    }

    // The offsets follow the blob layout: magic 0 to 3, nonce 4 to 27, tag 28 to 43, sealed data
    // from 44. The ten bytes of plain text make 54 in all, so offset 50 lies in the data, a cut to
    // 53 loses the last byte, and 43 is one short of the smallest blob.
    void damagedBlobsFail_data()
    {
        QTest::addColumn<int>("offset");   // byte to flip, or -1
        QTest::addColumn<int>("keep");     // bytes kept, or -1 for all
        QTest::newRow("magic") << 0 << -1;
        QTest::newRow("nonce") << 10 << -1;
        QTest::newRow("tag") << 30 << -1;
        QTest::newRow("sealed data") << 50 << -1;
        QTest::newRow("last byte cut") << -1 << 4 + 24 + 16 + 9;
        QTest::newRow("shorter than a blob") << -1 << 43;
        QTest::newRow("empty") << -1 << 0;
    }
    void damagedBlobsFail()
    {
        QFETCH(int, offset);
        QFETCH(int, keep);
        QByteArray blob = sealed("ten bytes!");
        // One flipped bit is enough: each part of the blob has to be covered by a check.
        if (offset >= 0)
            blob[offset] = char(blob[offset] ^ 0x01);
        if (keep >= 0)
            blob.truncate(keep);
        const Result r = call(false, blob);
        QCOMPARE(r.ok, FALSE);
        QCOMPARE(r.error, ERROR_INVALID_DATA);
    }

    void keyProblemsFailWithoutReplacingTheKey()
    {
        // Nothing was ever protected: opening creates no key.
        QByteArray foreign = QByteArray("TVP1") + QByteArray(60, 'x');
        // The blob has the right magic and, with 64 bytes, a possible length, so the call gets as
        // far as looking for the key.
        QCOMPARE(call(false, foreign).error, NTE_BAD_KEY_STATE);
        QVERIFY(!QFile::exists(keyFile()));

        const QByteArray blob = sealed("secret");
        const QByteArray key = readFile(keyFile());

        // A key of 31 bytes is refused in both directions and left as it is. Replacing it would
        // lose every blob sealed before.
        writeFile(keyFile(), key.left(31));
        QCOMPARE(call(true, "x").error, NTE_BAD_KEY_STATE);
        QCOMPARE(call(false, blob).error, NTE_BAD_KEY_STATE);
        QCOMPARE(readFile(keyFile()), key.left(31));

        // Another user's key, or a lost one replaced: the old blob no longer opens.
        QByteArray other = key;
        // The key keeps its valid length of 32, so the error now comes from the blob that does not
        // match it, not from the state of the key.
        other[0] = char(other[0] ^ 0x80);
        writeFile(keyFile(), other);
        QCOMPARE(call(false, blob).error, ERROR_INVALID_DATA);

        // A key file that is a link elsewhere is not followed.
        writeFile(_dir->path() + "/elsewhere.key", key);
        // The link leads to the right key, so the refusal can only come from the link itself.
        QFile::remove(keyFile());
        QVERIFY(QFile::link(_dir->path() + "/elsewhere.key", keyFile()));
        QCOMPARE(call(false, blob).error, NTE_BAD_KEY_STATE);
    }

    // A key that others can read, or a folder open to them, is not used, and nothing is
    // created in a folder open to others; the key itself is never touched.
    void exposedKeyOrFolderIsRefused_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("mode");
        QTest::newRow("key readable by the group") << "file" << 0640;
        QTest::newRow("key readable by all") << "file" << 0604;
        QTest::newRow("key writable by the group") << "file" << 0620;
        QTest::newRow("folder open to the group") << "folder" << 0750;
        QTest::newRow("folder open to all") << "folder" << 0705;
    }
    void exposedKeyOrFolderIsRefused()
    {
        QFETCH(QString, what);
        QFETCH(int, mode);
        const QByteArray blob = sealed("secret");
        const QByteArray key = readFile(keyFile());
        const QString target = what == "file" ? keyFile() : keyFolder();
        const int privateMode = what == "file" ? 0600 : 0700;

        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
        QCOMPARE(call(true, "x").error, ERROR_ACCESS_DENIED);
        QCOMPARE(call(false, blob).error, ERROR_ACCESS_DENIED);
        // The refusal does not quietly repair the permissions either.
        QCOMPARE(modeOf(target), mode);

        // With the private mode back, the same key opens the old blob, so the refused calls
        // changed nothing.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(privateMode)), 0);
        QCOMPARE(readFile(keyFile()), key);
        QCOMPARE(call(false, blob).bytes, QByteArray("secret"));
    }

    void noKeyIsCreatedInAnOpenFolder()
    {
        QVERIFY(QDir().mkpath(keyFolder()));
        QCOMPARE(::chmod(QFile::encodeName(keyFolder()).constData(), 0755), 0);
        QCOMPARE(call(true, "x").error, ERROR_ACCESS_DENIED);
        QVERIFY(!QFile::exists(keyFile()));
    }

    // Each call differs from a valid one in a single argument, so the error code belongs to that
    // argument. Entropy and a prompt are reported as not supported, missing blobs and the unknown
    // flag as invalid parameters.
    void unsupportedArgumentsAreRefused()
    {
        BYTE byte = 'x';
        DATA_BLOB in{1, &byte};
        DATA_BLOB out{};
        DATA_BLOB entropy{1, &byte};
        CRYPTPROTECT_PROMPTSTRUCT prompt{sizeof(CRYPTPROTECT_PROMPTSTRUCT), 0, nullptr, nullptr};

        QCOMPARE(CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &out), FALSE);
        QCOMPARE(GetLastError(), ERROR_INVALID_PARAMETER);
        QCOMPARE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, nullptr), FALSE);
        QCOMPARE(GetLastError(), ERROR_INVALID_PARAMETER);
        QCOMPARE(CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, 0, &out), FALSE);
        QCOMPARE(GetLastError(), ERROR_NOT_SUPPORTED);
        QCOMPARE(CryptProtectData(&in, nullptr, nullptr, nullptr, &prompt, 0, &out), FALSE);
        QCOMPARE(GetLastError(), ERROR_NOT_SUPPORTED);
        const DWORD localMachine = 0x4;
        QCOMPARE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, localMachine, &out), FALSE);
        QCOMPARE(GetLastError(), ERROR_INVALID_PARAMETER);
        // All the refused calls shared this block, and none of them may have stored a pointer in
        // it.
        QVERIFY(!out.pbData);

        // A description is accepted but not kept: opening the blob sets the caller's pointer to
        // null, which is why it starts out as a stale value.
        QVERIFY(CryptProtectData(&in, u"描述", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
        LPWSTR description = const_cast<LPWSTR>(u"stale");
        DATA_BLOB opened{};
        QVERIFY(CryptUnprotectData(&out, &description, nullptr, nullptr, nullptr, 0, &opened));
        QCOMPARE(description, nullptr);
        QCOMPARE(opened.cbData, DWORD(1));
        QCOMPARE(opened.pbData[0], BYTE('x'));
        QCOMPARE(LocalFree(out.pbData), nullptr);
        QCOMPARE(LocalFree(opened.pbData), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestWin32Crypt)
#include "tst_win32_crypt.moc"

/*
 * Checks how files enter and leave the app: turning the host's pick reply into an upload, and
 * writing images and records to disk. The picking tests script the host's answer through
 * FakePicker and inspect both the result and the request it received. The writing tests work in
 * temporary folders and concentrate on names from outside, which are either refused or cleaned so
 * that the file stays in its intended folder.
 */
#include "core/user_paths_io.h"
#include "social/image_export_io.h"
#include "social/picked_file_io.h"
#include "social/record_file_io.h"
#include "test_helpers.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// The host's side of "pick": answers with a scripted value and keeps the argument.
struct FakePicker : FilePicker {
    // Left unset it is the null value, which is how a cancelled dialog answers.
    fenra::EncodableValue answer;
    // Kept so the test can check which sources were requested.
    fenra::EncodableValue argument;
    QCoro::Task<fenra::EncodableValue> pick(fenra::EncodableValue arguments) override
    {
        argument = std::move(arguments);
        // Nothing here suspends, so pickUpload is already finished when observe returns and no
        // event loop is needed.
        co_return fenra::EncodableValue(answer);
    }
};

fenra::EncodableValue reply(std::initializer_list<fenra::EncodableMap::Entry> entries)
{
    return fenra::EncodableValue(fenra::EncodableMap(entries));
}

} // namespace

// QtTest stores column values in QVariant, so both types have to be declared as metatypes.
Q_DECLARE_METATYPE(fenra::EncodableValue)
Q_DECLARE_METATYPE(std::optional<tavro::PickedUpload>)

class TestTransferFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mimeTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("image");
        QTest::addColumn<QString>("mime");
        QTest::newRow("host type wins, trimmed, own case") << "a.png" << " Image/X-Custom " << false << "Image/X-Custom";
        // A wildcard names no concrete type, so the file extension decides.
        QTest::newRow("host type with a star") << "a.png" << "image/*" << false << "image/png";
        QTest::newRow("host type without a slash") << "a.txt" << "png" << false << "text/plain";
        QTest::newRow("upper-case PNG") << "SHOT.PNG" << "" << false << "image/png";
        QTest::newRow("jpeg") << "a.jpeg" << "" << true << "image/jpeg";
        QTest::newRow("gif") << "a.gif" << "" << false << "image/gif";
        QTest::newRow("webp") << "a.WebP" << "" << false << "image/webp";
        QTest::newRow("bmp") << "a.bmp" << "" << false << "image/bmp";
        // An unknown extension falls back by dialog: image/jpeg from the image dialog, and
        // application/octet-stream from the file dialog.
        QTest::newRow("tiff, image dialog") << "a.tiff" << "" << true << "image/jpeg";
        QTest::newRow("tiff, file dialog") << "a.tiff" << "" << false << "application/octet-stream";
    }
    void mimeTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, host);
        QFETCH(bool, image);
        QTEST(mimeFor(name, host, image), "mime");
    }

    void hostReplies_data()
    {
        QTest::addColumn<fenra::EncodableValue>("answer");
        QTest::addColumn<bool>("image");
        QTest::addColumn<std::optional<PickedUpload>>("picked");
        QTest::newRow("cancelled") << fenra::EncodableValue() << false << std::optional<PickedUpload>();
        // An unusable path counts as a cancelled pick and not as an error.
        QTest::newRow("empty path") << reply({{"path", ""}, {"name", "a"}}) << false << std::optional<PickedUpload>();
        QTest::newRow("path not text") << reply({{"path", 3}}) << false << std::optional<PickedUpload>();
        QTest::newRow("full reply") << reply({{"path", "C:\\u\\a.txt"}, {"name", "a.txt"}, {"mime", "text/plain"}})
                                    << false
                                    << std::optional<PickedUpload>(PickedUpload{"a.txt", "text/plain", "file", "C:\\u\\a.txt"});
        // With only a path, the name is what follows the last backslash, the type comes from .PNG
        // whatever its case, and the kind comes from the image flag.
        QTest::newRow("Windows path only") << reply({{"path", "C:\\Users\\me\\Shot.PNG"}}) << true
                                           << std::optional<PickedUpload>(
                                                  PickedUpload{"Shot.PNG", "image/png", "image", "C:\\Users\\me\\Shot.PNG"});
    }
    void hostReplies()
    {
        QFETCH(fenra::EncodableValue, answer);
        QFETCH(bool, image);
        QFETCH(std::optional<PickedUpload>, picked);
        FakePicker picker;
        picker.answer = answer;
        auto got = observe(pickUpload(&picker, image, true));
        QVERIFY(got->done && !got->error);
        QCOMPARE(*got->value, picked);
        // The third argument of pickUpload arrives as gallery, while camera stays false when not
        // given.
        const fenra::EncodableValue argument = reply({{"image", image}, {"camera", false}, {"gallery", true}});
        QVERIFY(picker.argument == argument);
    }

    void noHostFailsToTheCaller()
    {
        auto got = observe(pickUpload(nullptr, false));
        // A missing host is an error in the task, distinct from the empty result that means the
        // user cancelled.
        QVERIFY(got->done && got->error);
    }

    void picturesFolder_data()
    {
        QTest::addColumn<QStringList>("env"); // NAME=value
        QTest::addColumn<QString>("folder");  // "temp": our private temporary folder
        QTest::newRow("USERPROFILE") << QStringList{"USERPROFILE=/u/me", "HOME=/h"} << "/u/me/Pictures/Tavro";
        QTest::newRow("HOME without USERPROFILE") << QStringList{"HOME=/h"} << "/h/Pictures/Tavro";
        // A variable that is set but empty still takes precedence: HOME is not tried, and the
        // private temporary folder is used.
        QTest::newRow("USERPROFILE empty, HOME set") << QStringList{"USERPROFILE=", "HOME=/h"} << "temp";
        QTest::newRow("neither") << QStringList{} << "temp";
    }
    void picturesFolder()
    {
        QFETCH(QStringList, env);
        QFETCH(QString, folder);
        QProcessEnvironment e;
        // Splits at the first equals sign only, so a value may contain more of them, and
        // "USERPROFILE=" inserts an empty value instead of leaving it out.
        for (const QString &pair : env)
            e.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        QCOMPARE(picturesDir(e), folder == u"temp" ? privateTempDir() : folder);
    }

    // The file name is made of a server-given id: one that names another folder is refused.
    void savedNamesArePlain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("written");
        QTest::newRow("plain") << "tavro-qr-alice.png" << true;
        QTest::newRow("parent folder") << "../evil.png" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("backslash") << "..\\evil.png" << false;
        QTest::newRow("empty") << "" << false;
    }
    void savedNamesArePlain()
    {
        QFETCH(QString, name);
        QFETCH(bool, written);
        QTemporaryDir root;
        // Neither level exists yet, so the plain row also shows that writing creates the folders.
        const QString folder = root.filePath("Pictures/Tavro");
        QString path;
        try {
            // A refusal throws and leaves path empty, which is what the check below reads as not
            // written.
            path = writeDesktop("png", name, folder);
        } catch (const FileWriteError &) {
        }
        QCOMPARE(!path.isEmpty(), written);
        QStringList files; // everything written anywhere under the root
        // The search covers the root and not just the target: "../evil.png" would land in
        // Pictures, one level above the folder, and would be missed otherwise.
        for (QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            files << it.next();
        QCOMPARE(files, written ? QStringList{folder + "/" + name} : QStringList());
    }

    void saveResults()
    {
        QTemporaryDir home;
        // saveImagePng takes no folder and finds it through the process environment, so the
        // variable has to be set before the call.
        qputenv("USERPROFILE", home.path().toUtf8());
        auto saved = observe(saveImagePng("png", "qr.png"));
        QTRY_VERIFY(saved->done);
        QCOMPARE(*saved->value, (ImageExportResult{true, "已保存到 " + home.path() + "/Pictures/Tavro/qr.png"}));
        auto refused = observe(saveImagePng("png", "../qr.png"));
        QTRY_VERIFY(refused->done);
        // Unlike writeDesktop, this call reports a bad name as an unsuccessful result with a
        // sentence for the user, and does not throw.
        QCOMPARE(*refused->value, (ImageExportResult{false, "保存失败：文件名无效"}));
        qunsetenv("USERPROFILE");
    }

    void recordNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("blank and slash") << "a b/c.txt" << "a_b_c.txt";
        QTest::newRow("kept") << "记录-2024_01.log" << "记录-2024_01.log";
        // The dots stay and only the slashes are replaced, leaving one plain file name that cannot
        // climb to a parent folder.
        QTest::newRow("parent folder") << "../../x" << ".._.._x";
    }
    void recordNames()
    {
        QFETCH(QString, name);
        QTEST(cleanRecordName(name), "cleaned");
    }

    void recordFileGoesToAFolderOfItsOwn()
    {
        // The name is cleaned to ".._a_b.txt" and then prefixed with "record-".
        const QString path = saveRecordFile("rec", "../a b.txt");
        const QFileInfo info(path);
        QCOMPARE(info.fileName(), "record-.._a_b.txt");
        QVERIFY(info.dir().dirName().startsWith("tavro-record-"));
        // Dropping the last path component gives the parent, which shows that the new folder sits
        // directly in the private temporary folder.
        QCOMPARE(info.dir().absolutePath().section(u'/', 0, -2), QFileInfo(privateTempDir()).absoluteFilePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("rec"));
        // The record's folder lies outside any QTemporaryDir, so the test removes it itself.
        QDir(info.dir()).removeRecursively();
    }
};

QTEST_MAIN(TestTransferFiles)
#include "tst_transfer_files.moc"

#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace tavro::test {

// A private home for one test: LOCALAPPDATA, HOME and XDG_CONFIG_HOME (where the data
// protection keeps its key) all point into a fresh temporary folder.
struct StoreTestEnv {
    QTemporaryDir dir;

    StoreTestEnv()
    {
        qputenv("LOCALAPPDATA", (dir.path() + "/local").toUtf8());
        qputenv("HOME", (dir.path() + "/home").toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        qunsetenv("TAVRO_STATUS_FILE");
    }

    QString stagingDir() const { return dir.path() + "/local/TavroStaging"; }
    QString secureDir() const { return stagingDir() + "/secure"; }
    QString fileOf(const QString &key) const { return secureDir() + "/" + key + ".dpapi"; }
};

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(bytes) == bytes.size());
}

inline int modeOf(const QString &path)
{
    struct stat st{};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace tavro::test

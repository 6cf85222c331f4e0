#pragma once

#include "file_helpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>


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

} // namespace tavro::test

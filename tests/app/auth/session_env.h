#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

// A private home for one test: LOCALAPPDATA, HOME and XDG_CONFIG_HOME (where the data
// protection keeps its key) all point into a fresh temporary folder.
struct SessionEnv {
    QTemporaryDir dir;

    SessionEnv()
    {
        qputenv("LOCALAPPDATA", (dir.path() + "/local").toUtf8());
        qputenv("HOME", (dir.path() + "/home").toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    }

    QString secureDir() const { return dir.path() + "/local/TavroStaging/secure"; }
    QString fileOf(const QString &key) const { return secureDir() + "/" + key + ".dpapi"; }
};

#pragma once

#include "export.h"

#include <QString>
#include <QStringList>

namespace fenra {

// Where the engine finds what it runs: a data folder holding the asset directory "assets",
// the ICU data file "icudtl.dat" and the application library "app.so", plus the arguments
// handed to the application's entry. A relative folder is taken beside the executable.
class FENRA_EXPORT Project {
public:
    explicit Project(const QString &dataFolder);

    const QString &dataPath() const { return _dataPath; }
    QString assetsPath() const;
    QString icuDataPath() const;
    QString appLibraryPath() const;

    const QStringList &entrypointArguments() const { return _arguments; }
    void setEntrypointArguments(QStringList arguments) { _arguments = std::move(arguments); }

private:
    QString _dataPath;
    QStringList _arguments;
};

} // namespace fenra

/*
 * Settles the data folder as one clean absolute path at construction and appends fixed names to
 * it; whether they exist is not checked.
 */
#include "project.h"

#include <QCoreApplication>
#include <QDir>

namespace fenra {

Project::Project(const QString &dataFolder)
{
    // applicationDirPath needs an application object, so without one the working directory is the
    // base.
    const QString base = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                      : QDir::currentPath();
    _dataPath = QDir::cleanPath(QDir(base).absoluteFilePath(dataFolder));
}

QString Project::assetsPath() const
{
    return _dataPath + QStringLiteral("/assets");
}

QString Project::icuDataPath() const
{
    return _dataPath + QStringLiteral("/icudtl.dat");
}

QString Project::appLibraryPath() const
{
    return _dataPath + QStringLiteral("/app.so");
}

} // namespace fenra

/*
 * Moves the appearance settings between memory and their file. Loading answers each failure with a
 * fresh default object, while saving reports failure by throwing, so only callers of
 * saveAppearance need a handler.
 */
#include "appearance_io.h"

#include "core/errors.h"
#include "core/user_paths_io.h"

#include <QFile>
#include <QJsonDocument>

namespace tavro {

QString appearanceFile()
{
    return stagingDir() + QStringLiteral("/appearance.json");
}

std::unique_ptr<Appearance> loadAppearance()
{
    QFile file(appearanceFile());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::make_unique<Appearance>();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::make_unique<Appearance>();
    try {
        return Appearance::fromJson(doc.object());
    } catch (const StateError &) {
        // One wrongly typed field discards the whole file's settings, since fromJson returns no
        // partial object.
        return std::make_unique<Appearance>();
    }
}

void saveAppearance(const Appearance &appearance)
{
    if (!writePrivateFile(appearanceFile(), appearance.toJson()))
        throw StateError(QStringLiteral("无法保存外观设置。"));
}

} // namespace tavro

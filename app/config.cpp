#include "config.h"

namespace tavro {

QString AppConfig::apiBase() { return QStringLiteral(TAVRO_API_BASE); }
QString AppConfig::appVersion() { return QStringLiteral(TAVRO_APP_VERSION); }
QString AppConfig::appPlatform() { return QStringLiteral("windows"); }
QString AppConfig::buildStamp() { return QStringLiteral(__DATE__ " " __TIME__); }

} // namespace tavro

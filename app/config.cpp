#include "config.h"

#include <QRegularExpression>

namespace tavro {

QString AppConfig::apiBase()
{
#ifdef TAVRO_DEV_BUILD
    // Development builds run against a server on this machine (the development server, the
    // end-to-end tests). The override is honoured only for a loopback address, so it can never
    // send the session to another host; release builds do not have it at all.
    static const QRegularExpression loopback(
        QStringLiteral("^http://(127\\.0\\.0\\.1|localhost):[0-9]{1,5}/api$"));
    const QString test = qEnvironmentVariable("TAVRO_TEST_API_BASE");
    if (!test.isEmpty() && loopback.match(test).hasMatch())
        return test;
#endif
    return QStringLiteral(TAVRO_API_BASE);
}
QString AppConfig::appVersion() { return QStringLiteral(TAVRO_APP_VERSION); }
QString AppConfig::appPlatform() { return QStringLiteral("windows"); }
QString AppConfig::buildStamp() { return QStringLiteral(__DATE__ " " __TIME__); }

} // namespace tavro

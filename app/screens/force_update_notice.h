#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// True when the trimmed update address is an http or https URL with a host.
bool forceUpdateHasDownload(const QString &updateUrl);

// The texts of the blocking update page (ForceUpdateNotice.qml) from the version reply.
class ForceUpdateModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString latestVersion READ latestVersion WRITE setLatestVersion NOTIFY changed)
    Q_PROPERTY(QString minVersion READ minVersion WRITE setMinVersion NOTIFY changed)
    Q_PROPERTY(QString updateUrl READ updateUrl WRITE setUpdateUrl NOTIFY changed)
    Q_PROPERTY(bool hasDownload READ hasDownload NOTIFY changed)
    Q_PROPERTY(QString versionsText READ versionsText NOTIFY changed)
    Q_PROPERTY(QString urlText READ urlText NOTIFY changed)

public:
    using QObject::QObject;

    const QString &latestVersion() const { return _latest; }
    const QString &minVersion() const { return _min; }
    const QString &updateUrl() const { return _url; }
    void setLatestVersion(const QString &v) { _latest = v; Q_EMIT changed(); }
    void setMinVersion(const QString &v) { _min = v; Q_EMIT changed(); }
    void setUpdateUrl(const QString &v) { _url = v; Q_EMIT changed(); }

    bool hasDownload() const { return forceUpdateHasDownload(_url); }
    QString versionsText() const;
    // The address as given (spaces included) when it can be downloaded from, else the notice
    // that no address is configured.
    QString urlText() const;

Q_SIGNALS:
    void changed();

private:
    QString _latest, _min, _url;
};

} // namespace tavro

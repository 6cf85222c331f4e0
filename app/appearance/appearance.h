#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tavro {

// The user's appearance and notification settings. One live instance is shared by
// reference: the settings pages assign its fields and then call the app's persist callback,
// which redraws and writes the file.
class Appearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application state")
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY changed)
    Q_PROPERTY(double fontScale READ fontScale WRITE setFontScale NOTIFY changed)
    Q_PROPERTY(QString chatBg READ chatBg WRITE setChatBg NOTIFY changed)
    Q_PROPERTY(bool notifyPreview READ notifyPreview WRITE setNotifyPreview NOTIFY changed)
    Q_PROPERTY(bool notifySound READ notifySound WRITE setNotifySound NOTIFY changed)

public:
    static constexpr double kMinFontScale = 0.9;
    static constexpr double kMaxFontScale = 1.4;

    explicit Appearance(QObject *parent = nullptr);

    // Reads a decoded file. A "theme" that is not a string or a "fontScale" that is not a
    // number (null and absent aside) throws StateError and nothing is read.
    static std::unique_ptr<Appearance> fromJson(const QJsonObject &map);
    // The file's text: one compact object, keys in their fixed order, fontScale always
    // written as a real number.
    QByteArray toJson() const;
    // Takes every field of `other`.
    void assign(const Appearance &other);

    const QString &theme() const { return _theme; }
    double fontScale() const { return _fontScale; }
    const QString &chatBg() const { return _chatBg; }
    bool notifyPreview() const { return _notifyPreview; }
    bool notifySound() const { return _notifySound; }

    void setTheme(const QString &theme);
    void setFontScale(double scale);
    void setChatBg(const QString &chatBg);
    void setNotifyPreview(bool on);
    void setNotifySound(bool on);

Q_SIGNALS:
    void changed();

private:
    template <typename T>
    void set(T &field, const T &value);

    QString _theme = QStringLiteral("system");
    double _fontScale = 1.0;
    QString _chatBg = QStringLiteral("default");
    bool _notifyPreview = false;
    bool _notifySound = true;
};

} // namespace tavro

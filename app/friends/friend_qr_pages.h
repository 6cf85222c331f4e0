#pragma once

#include "auth/auth_controller.h"
#include "friend_files.h"
#include "social/social_controller.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// The scan page: a code typed or pasted, read from a picked picture, or from the live scanner
// (which on the desktop always comes back without one). Busy while one of them runs; the hint
// says why a code was not taken. The newest operation alone decides the hint.
class ScanFriendState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::SocialController *social READ social WRITE setSocial NOTIFY socialChanged)
    Q_PROPERTY(tavro::FriendFiles *files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY stateChanged)

public:
    explicit ScanFriendState(QObject *parent = nullptr);

    SocialController *social() const { return _social; }
    // The page starts with no earlier lookup showing.
    void setSocial(SocialController *social);
    FriendFiles *files() const { return _files; }
    void setFiles(FriendFiles *files);
    bool busy() const { return _busy; }
    const QString &hint() const { return _hint; }

    Q_INVOKABLE void applyRaw(const QString &text);
    Q_INVOKABLE void pickImage();
    // The live scanner was closed with `text` ("" for none).
    Q_INVOKABLE void liveScanEnded(const QString &text);

    QCoro::Task<void> _applyRaw(QString text);
    QCoro::Task<void> _pickImage();

Q_SIGNALS:
    void socialChanged();
    void filesChanged();
    void stateChanged();
    // A code read from a picture goes into the input field.
    void inputRead(const QString &text);

private:
    int begin();
    void end(int run, const QString &hint);

    QPointer<SocialController> _social;
    QPointer<FriendFiles> _files;
    bool _busy = false;
    QString _hint;
    int _run = 0;
};

// The own QR card page: the code, the id, the name, the export file name, and saving or
// sharing the captured card. One export at a time; a second request while busy is ignored.
class MyQrState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::AuthController *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(tavro::FriendFiles *files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(QString publicId READ publicId NOTIFY authChanged)
    Q_PROPERTY(QString payload READ payload NOTIFY authChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY authChanged)
    Q_PROPERTY(QString name READ name NOTIFY authChanged)
    Q_PROPERTY(QString shownId READ shownId NOTIFY authChanged)
    Q_PROPERTY(QString avatarPng READ avatarPng NOTIFY authChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    enum class Export { Save, Share };
    Q_ENUM(Export)

    // The capture's scale: three physical pixels per logical pixel.
    static constexpr qreal kCaptureRatio = 3.0;

    explicit MyQrState(QObject *parent = nullptr);

    // "Tavro-<id>.png" when that is one plain file name, else "Tavro.png": the id comes from
    // the server and must not lead the file elsewhere.
    static QString fileNameFor(const QString &publicId);

    AuthController *auth() const { return _auth; }
    void setAuth(AuthController *auth);
    FriendFiles *files() const { return _files; }
    void setFiles(FriendFiles *files);
    QString publicId() const;
    QString payload() const;
    QString fileName() const { return fileNameFor(publicId()); }
    QString name() const;
    QString shownId() const;
    QString avatarPng() const;
    bool busy() const { return _busy; }

    // Starts an export; false (and nothing happens) while one runs. The page then captures the
    // card and hands the image to finish(), or calls finish() with a null image when the card
    // could not be captured.
    Q_INVOKABLE bool begin();
    Q_INVOKABLE void finish(tavro::MyQrState::Export action, const QImage &image);
    Q_INVOKABLE void captureFailed(tavro::MyQrState::Export action) { finish(action, QImage()); }
    Q_INVOKABLE void copyId() const;

    QCoro::Task<void> _finish(Export action, QImage image);

Q_SIGNALS:
    void authChanged();
    void filesChanged();
    void busyChanged();
    void message(const QString &text);

private:
    QPointer<AuthController> _auth;
    QPointer<FriendFiles> _files;
    QMetaObject::Connection _authConnection;
    bool _busy = false;
};

} // namespace tavro

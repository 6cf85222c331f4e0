#pragma once

#include "api/api_client.h"
#include "auth/auth_controller.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tavro {

// --- the console's request path and reply reading ---

// Every console path lies under this prefix, appended to the API base.
inline constexpr char kConsolePrefix[] = "/admin-api/r3w8n/";

// A search text as a URL query component: trimmed; ASCII letters, digits and "-", ".", "_",
// "~" stay, a space becomes "+", everything else is percent-encoded as its UTF-8 bytes.
QString consoleQuery(const QString &text);
// The console path of `relative` ("session", "messages?grouped=true", ...).
QString consolePath(const QString &relative);
// An id as one percent-encoded segment of a console path (see pathSegment).
QString consoleSegment(const QString &id);
// The list under `key` of a reply, read as objects; a missing list or non-object entries
// count as nothing.
QList<QJsonObject> replyList(const QJsonObject &reply, QLatin1String key);
// A reply value as shown: text as it is, numbers as sent, true/false; "" for absent or null.
QString replyText(const QJsonValue &value);
// What a failure on a console page says: an ApiException's sentence, else the failure's own
// message.
QString consoleFailureText(std::exception_ptr error);

// --- roles ---

// The console's roles as the server words them.
class R3W8NRole : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("roles only")
public:
    enum class Role { None, Super, Admin, Ops };
    Q_ENUM(Role)
    static Role fromWire(const QString &word);
};

// The tiles of the console home, in the order they are shown.
class R3W8NTile : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("tiles only")
public:
    enum class Tile { Records, Users, Admins, Stats, Official };
    Q_ENUM(Tile)
    enum class Icon { Chats, People, Shield, Chart, Verified };
    Q_ENUM(Icon)
};

// The entry card is shown to every console role.
bool consoleEntryShown(const QString &adminRole);
// The tiles that the console session's role sees.
QList<R3W8NTile::Tile> consoleTiles(const QString &sessionRole);

struct ConsoleTileInfo {
    R3W8NTile::Tile tile;
    QString title;
    QString subtitle;
    R3W8NTile::Icon icon;
    QString page; // the page's QML file under qrc:/Tavro/
};
// The one table of the console's areas: texts, icon and the page each opens.
const ConsoleTileInfo &consoleTileInfo(R3W8NTile::Tile tile);

// --- the page pattern ---

// What every console page shares: the account it asks through, the loading flag, the error
// text and the request path. A page's state is made with its page and goes with it; answers
// that arrive after that, or after a newer load of the same page began, are dropped.
class R3W8NPageBase : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(tavro::AuthController *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    explicit R3W8NPageBase(QObject *parent = nullptr);

    AuthController *auth() const { return _auth; }
    void setAuth(AuthController *auth);
    bool loading() const { return _loading; }
    const QString &errorText() const { return _error; }

    // The answer of one console request: the reply object, or the failure's text.
    struct Answer {
        std::optional<QJsonObject> reply;
        QString error;
        bool ok() const { return reply.has_value(); }
    };

Q_SIGNALS:
    void authChanged();
    void changed();
    // A passing message for the page's snack bar.
    void snack(const QString &text);

protected:
    // Called once the account is set (pages that load on opening start here).
    virtual void opened() {}

    // Starts a load: sets the loading flag and raises the load generation, which the load
    // hands to request() so that an older load's answer is dropped.
    quint64 beginLoad();
    // Ends a load: stores the error text (null clears it) and clears the loading flag.
    void endLoad(const QString &error);
    // One request through the account's `authorized`. Resolves to none when the answer
    // arrives after the page has gone or, with a generation, after a newer load began:
    // the caller then does nothing more. The path is relative to the console prefix.
    QCoro::Task<std::optional<Answer>> request(HttpMethod method, QString path,
                                               std::optional<JsonBody> body = std::nullopt,
                                               std::optional<quint64> generation = std::nullopt);
    // A changing action once the user confirmed it: the request with "confirm": true added
    // after the given fields (in their order). True when it succeeded and the page is still
    // shown; a failure goes to the snack bar.
    QCoro::Task<bool> change(QString path, QList<JsonBody::Field> fields);

    QPointer<AuthController> _auth;
    bool _loading = false;
    QString _error;
    quint64 _generation = 0;
};

// --- entry card and console home ---

// The entry card on the me tab: shown for a console role of the account; asks the server for
// the account's flags once when it is made.
class R3W8NEntryState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::AuthController *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)

public:
    explicit R3W8NEntryState(QObject *parent = nullptr);

    AuthController *auth() const { return _auth; }
    void setAuth(AuthController *auth);
    bool shown() const;

Q_SIGNALS:
    void authChanged();
    void changed();

private:
    QPointer<AuthController> _auth;
    QMetaObject::Connection _watch;
    bool _asked = false;
};

// The console home: the session's role, then the tiles it allows.
class R3W8NPageState : public tavro::R3W8NPageBase { // qualified: the QML type registrar needs the full name
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::R3W8NPageState::Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString role READ role NOTIFY changed)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)

public:
    enum class Phase { Waiting, Failed, Tiles };
    Q_ENUM(Phase)

    explicit R3W8NPageState(QObject *parent = nullptr);
    ~R3W8NPageState() override;

    Phase phase() const;
    // Null until the session answered with a role.
    const QString &role() const { return _role; }
    // One map per tile: "tile", "title", "subtitle", "icon", "page" (a qrc URL).
    QVariantList tiles() const;

    Q_INVOKABLE void load();
    QCoro::Task<void> _load();

protected:
    void opened() override;

private:
    QString _role;
};

// The entry card's background: a dark horizontal gradient, two gold ribbons sweeping from
// the lower left to the upper right and one thin gold arc, drawn in a 460 × 144 design space
// scaled to the item.
class R3W8NCardPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The card's corner radius: the painting stays inside the rounded corners.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    explicit R3W8NCardPainter(QQuickItem *parent = nullptr);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void radiusChanged();

private:
    qreal _radius = 0;
};

} // namespace tavro

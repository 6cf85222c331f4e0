/*
 * Holds what the admin console's pages share: request paths, reply reading, roles and tiles, and
 * the load pattern of R3W8NPageBase, along with the entry card, the console home and the card's
 * painted ground. Setting an auth object calls opened(), from which a page can start its load. A
 * load takes a number from beginLoad(), passes it to request(), and calls endLoad() only if an
 * answer comes back. No answer means that the page is gone or a newer load has taken over, so the
 * caller must stop there.
 */
#include "r3w8n_page.h"

#include "api/api_exception.h"
#include "core/async.h"
#include "core/errors.h"
#include "social/record_file_io.h"

#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tavro {

// --- request path and replies ---

QString consoleQuery(const QString &text)
{
    // Encodes the UTF-8 bytes, not the characters: "é" becomes "%C3%A9". Blanks at both ends are
    // dropped first.
    const QByteArray utf8 = text.trimmed().toUtf8();
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    // Room for the worst case, in which each byte becomes a percent sign and two digits.
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // Where char is signed, a byte above 0x7F would be negative and c >> 4 would index before
        // the table.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            out.append(QLatin1Char(char(c)));
        } else if (c == ' ') {
            // A typed plus sign takes the branch below and goes out as "%2B", so it stays distinct
            // from a space.
            out.append(QLatin1Char('+'));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 0xf]));
        }
    }
    return out;
}

// request() adds the prefix here, so pages pass relative paths such as "session".
QString consolePath(const QString &relative)
{
    return QLatin1String(kConsolePrefix) + relative;
}

QString consoleSegment(const QString &id)
{
    return pathSegment(id);
}

QList<QJsonObject> replyList(const QJsonObject &reply, QLatin1String key)
{
    QList<QJsonObject> out;
    // A missing key or a value that is no array gives an empty list, so the caller sees no entries
    // and no error.
    const QJsonArray list = reply.value(key).toArray();
    out.reserve(list.size());
    for (const QJsonValue &entry : list) {
        if (entry.isObject())
            out.append(entry.toObject());
    }
    return out;
}

// Gives a null string for a missing value, null, an array or an object. Callers test isNull() to
// choose their own fallback.
QString replyText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // Numbers as the server sent them: whole numbers without a fraction.
        const double d = value.toDouble();
        if (d == double(qint64(d)) && std::abs(d) < 9.0e15)
            return QString::number(qint64(d));
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is written "0.3".
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

QString consoleFailureText(std::exception_ptr error)
{
    // Rethrowing lets the handlers sort the error by type. They are tried from top to bottom, so
    // the more general ones must stay below. A null pointer throws nothing and ends in the null
    // string.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.userText();
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
    return {};
}

// --- roles and tiles ---

R3W8NRole::Role R3W8NRole::fromWire(const QString &word)
{
    // The words must match exactly, case included. Any other word gives None, which keeps the
    // console entry hidden.
    if (word == u"super")
        return Role::Super;
    if (word == u"admin")
        return Role::Admin;
    if (word == u"ops")
        return Role::Ops;
    return Role::None;
}

bool consoleEntryShown(const QString &adminRole)
{
    return R3W8NRole::fromWire(adminRole) != R3W8NRole::Role::None;
}

QList<R3W8NTile::Tile> consoleTiles(const QString &sessionRole)
{
    using T = R3W8NTile::Tile;
    QList<T> tiles{T::Records, T::Users};
    // Only "super" gets the administrators tile, placed between Users and Stats; "admin" gets the
    // other four in the same order.
    if (R3W8NRole::fromWire(sessionRole) == R3W8NRole::Role::Super)
        tiles.append(T::Admins);
    tiles.append({T::Stats, T::Official});
    return tiles;
}

const ConsoleTileInfo &consoleTileInfo(R3W8NTile::Tile tile)
{
    using T = R3W8NTile::Tile;
    using I = R3W8NTile::Icon;
    static const ConsoleTileInfo table[] = {
        {T::Records, QStringLiteral("聊天记录"), QStringLiteral("查看保留中的会话"), I::Chats,
         QStringLiteral("R3W8NRecordsPage.qml")},
        {T::Users, QStringLiteral("用户管理"), QStringLiteral("搜索、封禁与解除"), I::People,
         QStringLiteral("R3W8NUsersPage.qml")},
        {T::Admins, QStringLiteral("管理员管理"), QStringLiteral("开通或取消普通管理员"), I::Shield,
         QStringLiteral("R3W8NAdminsPage.qml")},
        {T::Stats, QStringLiteral("数据统计"), QStringLiteral("服务器内存与文件额度"), I::Chart,
         QStringLiteral("R3W8NStatsPage.qml")},
        {T::Official, QStringLiteral("官方认证"), QStringLiteral("授予或取消内部认证"), I::Verified,
         QStringLiteral("R3W8NOfficialPage.qml")},
    };
    // The enum value is the row index, so the rows must follow the order of R3W8NTile::Tile and a
    // new tile needs its row at the matching place. The table is static, which keeps the returned
    // reference valid.
    return table[int(tile)];
}

// --- the page pattern ---

R3W8NPageBase::R3W8NPageBase(QObject *parent)
    : QObject(parent)
{
}

void R3W8NPageBase::setAuth(AuthController *auth)
{
    if (_auth == auth)
        return;
    _auth = auth;
    Q_EMIT authChanged();
    // The object is fully built by now, so the derived class's override runs. Each change to
    // another non-null auth opens the page again; a null one only clears it.
    if (auth)
        opened();
}

quint64 R3W8NPageBase::beginLoad()
{
    _loading = true;
    Q_EMIT changed();
    // The new number outdates every earlier load: if loads 5 and 6 are both under way, request()
    // drops the answer to 5 whenever it arrives.
    return ++_generation;
}

void R3W8NPageBase::endLoad(const QString &error)
{
    // Both fields are set before the signal, so a reader of the phase sees the finished state. A
    // null error means success. The generation is not checked here; request() has done that.
    _error = error;
    _loading = false;
    Q_EMIT changed();
}

QCoro::Task<std::optional<R3W8NPageBase::Answer>> R3W8NPageBase::request(HttpMethod method, QString path,
                                                                         std::optional<JsonBody> body,
                                                                         std::optional<quint64> generation)
{
    // The page can be destroyed while the reply is awaited. The pointer then becomes null, and no
    // member may be read before it is tested.
    QPointer<R3W8NPageBase> self(this);
    QPointer<AuthController> auth = _auth;
    Answer answer;
    // Having no auth is an answer with an error, not an empty result, so the page can show the
    // text.
    if (!auth) {
        answer.error = QStringLiteral("未登录。");
    } else {
        try {
            const QString full = consolePath(path);
            answer.reply = co_await auth->authorized(method, full, std::move(body));
        } catch (...) {
            // Failures become text here, so callers look at the answer and need no try block for
            // the network call.
            answer.error = consoleFailureText(std::current_exception());
        }
    }
    // self is tested first because the generation lives in the page. change() passes no
    // generation, so a newer load does not discard its outcome.
    if (!self || (generation && *generation != self->_generation))
        co_return std::nullopt; // the page has gone, or a newer load speaks for it
    co_return answer;
}

QCoro::Task<bool> R3W8NPageBase::change(QString path, QList<JsonBody::Field> fields)
{
    QPointer<R3W8NPageBase> self(this);
    // Added here for each change, so callers list only their own fields.
    fields.append({QStringLiteral("confirm"), true});
    std::optional<JsonBody> body = JsonBody::ordered(fields);
    const std::optional<Answer> answer = co_await request(HttpMethod::Post, std::move(path), std::move(body));
    if (!answer || !self)
        co_return false;
    if (!answer->ok()) {
        // The error goes out as a passing message and _error is left alone, so a failed change
        // does not turn the page to Failed.
        Q_EMIT self->snack(answer->error);
        co_return false;
    }
    co_return true;
}

// --- entry card ---

R3W8NEntryState::R3W8NEntryState(QObject *parent)
    : QObject(parent)
{
}

void R3W8NEntryState::setAuth(AuthController *auth)
{
    if (_auth == auth)
        return;
    // Without this the card would go on reacting to the former auth object.
    disconnect(_watch);
    _auth = auth;
    if (auth) {
        _watch = connect(auth, &AuthController::changed, this, &R3W8NEntryState::changed);
        if (!_asked) {
            // Once per card: a role granted meanwhile shows the next time the card is made.
            _asked = true;
            spawn(auth->refreshAccountFlags());
        }
    }
    Q_EMIT authChanged();
    // shown() depends on _auth itself, so it must be read again even when the new object sends no
    // signal.
    Q_EMIT changed();
}

bool R3W8NEntryState::shown() const
{
    return _auth && consoleEntryShown(_auth->adminRole());
}

// --- console home ---

R3W8NPageState::R3W8NPageState(QObject *parent)
    : R3W8NPageBase(parent)
{
}

R3W8NPageState::~R3W8NPageState()
{
    // Closing the console takes the record files saved in it along.
    removeRecordFolders();
}

R3W8NPageState::Phase R3W8NPageState::phase() const
{
    // An error wins over a known role, so a failed reload hides the tiles. While a reload runs,
    // the earlier state stays, as this page has no loading phase.
    if (!_error.isNull())
        return Phase::Failed;
    return _role.isNull() ? Phase::Waiting : Phase::Tiles;
}

QVariantList R3W8NPageState::tiles() const
{
    QVariantList rows;
    if (_role.isNull())
        return rows;
    for (const R3W8NTile::Tile tile : consoleTiles(_role)) {
        const ConsoleTileInfo &info = consoleTileInfo(tile);
        rows.append(QVariantMap{{QStringLiteral("tile"), QVariant::fromValue(tile)},
                                {QStringLiteral("title"), info.title},
                                {QStringLiteral("subtitle"), info.subtitle},
                                {QStringLiteral("icon"), QVariant::fromValue(info.icon)},
                                {QStringLiteral("page"), QStringLiteral("qrc:/Tavro/") + info.page}});
    }
    return rows;
}

void R3W8NPageState::opened()
{
    load();
}

void R3W8NPageState::load()
{
    spawn(_load());
}

QCoro::Task<void> R3W8NPageState::_load()
{
    const quint64 generation = beginLoad();
    const std::optional<Answer> answer = co_await request(HttpMethod::Get, QStringLiteral("session"), std::nullopt,
                                                          generation);
    // Returns without endLoad(), since ending the load is now up to the newer one.
    if (!answer)
        co_return;
    if (answer->ok()) {
        const QJsonValue role = answer->reply->value(QLatin1String("role"));
        // A reply without a role leaves the page waiting.
        if (role.isString())
            _role = role.toString();
        // Clears an earlier error even if the reply had no role; a role already known is kept.
        endLoad(QString());
    } else {
        endLoad(answer->error);
    }
}

// --- card painter ---

R3W8NCardPainter::R3W8NCardPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void R3W8NCardPainter::setRadius(qreal radius)
{
    if (qFuzzyCompare(_radius, radius))
        return;
    _radius = radius;
    Q_EMIT radiusChanged();
    // A painted item keeps its last picture until a repaint is asked for.
    update();
}

void R3W8NCardPainter::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // The card's rounded corners: the software renderer clips items to rectangles only.
    QPainterPath card;
    card.addRoundedRect(box, _radius, _radius);
    painter->setClipPath(card);
    // The gradient runs along the top edge, so the colour changes from left to right only.
    QLinearGradient ground(box.topLeft(), box.topRight());
    ground.setColorAt(0, QColor(0x14, 0x12, 0x10));
    ground.setColorAt(0.55, QColor(0x23, 0x1e, 0x17));
    ground.setColorAt(1, QColor(0x0e, 0x0d, 0x0c));
    painter->fillPath(card, ground);

    painter->save();
    // The bands and the arc are drawn on a 460 by 144 grid stretched to the item: a card 920 wide
    // and 144 high doubles the x values and keeps the y values.
    painter->scale(box.width() / 460.0, box.height() / 144.0);
    QPainterPath wide;
    wide.moveTo(0, 144);
    // The first curve climbs from the bottom left to the right edge, and the second comes back
    // beneath it. The band is 26 units high at the right, from 8 to 34.
    wide.cubicTo(120, 120, 250, 70, 460, 8);
    wide.lineTo(460, 34);
    wide.cubicTo(270, 92, 140, 134, 40, 144);
    wide.closeSubpath();
    // The fourth value is the alpha, about 27%, so the ground shows through.
    painter->fillPath(wide, QColor(0xc9, 0xa2, 0x5a, 0x46));
    QPainterPath narrow;
    narrow.moveTo(90, 144);
    narrow.cubicTo(200, 118, 320, 72, 460, 44);
    narrow.lineTo(460, 56);
    narrow.cubicTo(330, 86, 220, 126, 130, 144);
    narrow.closeSubpath();
    painter->fillPath(narrow, QColor(0xe2, 0xbe, 0x74, 0x5a));
    QPen arc(QColor(0xd8, 0xb0, 0x62, 0xa0), 1.2);
    arc.setCosmetic(true);
    painter->setPen(arc);
    painter->setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc runs
    // from 190 to 260 degrees, the lower left of an ellipse centred on the top edge at x = 400.
    painter->drawArc(QRectF(250, -120, 300, 240), 190 * 16, 70 * 16);
    painter->restore();
}

} // namespace tavro

/*
 * Answers a chat client's HTTP requests from memory. The constructor hooks the store into the
 * server and fills a route table; handle() finds the route, resolves the bearer token to a session
 * and account where the route asks for one, and calls the handler. Registration, new devices and
 * password reset share one-time challenges, issued by startChallenge and used up by takeChallenge,
 * while signIn makes the device and session. Events reach users through publish. Handlers hold
 * pointers into the account hash and session list, good only until that container changes.
 */
#include "fake_chat_store.h"

#include "chat_store_replies.h"
#include "core/clock.h"
#include "core/instant.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QUrl>

namespace tavro::test {

namespace {

// Ten minutes in microseconds, the unit of now().
constexpr qint64 kCodeLifetimeUs = 10 * 60 * 1000000LL;
// Wrong codes a challenge takes before it is dropped; the fifth one removes it.
constexpr int kCodeAttempts = 5;

// One clock shared by every store that was given none; being static, it outlives them.
const Clock &systemClock()
{
    static SystemClock clock;
    return clock;
}

// The normal form for account keys and email comparison: " Alice " and "alice" give the same key.
QString lower(const QString &text) { return text.trimmed().toLower(); }

} // namespace

// The fallback captures `this`, so the store must stay alive and at its address for as long as the
// server takes requests. `server` is kept by reference and must outlive the store.
FakeChatStore::FakeChatStore(FakeServer &server, ChatStoreOptions options)
    : _server(server)
    , _options(std::move(options))
{
    // Routes of the service are matched here; a test's own exact route still wins.
    _server.setFallback([this](const RecordedRequest &r) { return handle(r); });
    // The order of registration is the order of matching, so a literal path must be added before a
    // wildcard pattern that would also fit it.
    addAuthRoutes();
    addAccountRoutes();
    addSocialRoutes();
    addGroupRoutes();
    addConversationRoutes();
    addMessageRoutes();
    addCallRoutes();
    addUploadRoutes();
    addAdminRoutes();
    addAdminUserRoutes();
}

void FakeChatStore::on(const QByteArray &method, const QString &pattern, Access access, Handler handler)
{
    _routes.append(Route{method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), access, std::move(handler)});
}

FakeReply FakeChatStore::handle(const RecordedRequest &request)
{
    // Split first, decoded after: an escaped slash inside an id then stays within its segment
    // instead of making a new one.
    QStringList segments;
    for (const QString &piece : request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments.append(QUrl::fromPercentEncoding(piece.toUtf8()));
    for (const Route &route : std::as_const(_routes)) {
        if (route.method != request.method || route.pattern.size() != segments.size())
            continue;
        QStringList args;
        bool match = true;
        for (qsizetype i = 0; i < segments.size() && match; ++i) {
            if (route.pattern[i] == u"*")
                args.append(segments[i]);
            else
                match = route.pattern[i] == segments[i];
        }
        if (!match)
            continue;
        // A raw body (an upload chunk) is no JSON: not worth a parse of its megabytes.
        const bool raw = request.header("Content-Type") == QByteArrayView("application/octet-stream");
        // `user` and `session` stay null on a public route. Fields missing from the body read as
        // empty strings, which is what the handlers test for.
        Call call{request, args, raw ? QJsonObject() : request.json().toObject()};
        if (route.access == Access::User) {
            FakeReply refusal;
            call.session = sessionOf(request, refusal);
            if (!call.session)
                return refusal;
            // Not null here: sessionOf returns a session only when its account exists. Handlers of
            // Access::User routes rely on that and use both pointers unchecked.
            call.user = account(call.session->user);
        }
        return route.handler(call);
    }
    // A known path with another method ends here as well: the answer is 404, not 405.
    return refused(404, "not_found");
}

// Microseconds, from the clock in the options or else the system's. Expiry checks go through here,
// so a test's clock can move them.
qint64 FakeChatStore::now() const
{
    return (_options.clock ? *_options.clock : systemClock()).nowMicros();
}

QString FakeChatStore::nowText() const
{
    return Instant::fromMicros(now()).toIso8601();
}

// 24 random bytes, filled as six 32-bit words, give 32 characters of URL-safe Base64 without
// padding. The byte count must stay a multiple of 4, or the last bytes would be left unset.
QString FakeChatStore::randomToken() const
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Finds an account whatever the case of the id or the spaces around it; null when there is none.
// The pointer goes into the hash, so adding or removing an account can invalidate it.
FakeChatStore::Account *FakeChatStore::account(const QString &publicId)
{
    auto it = _accounts.find(lower(publicId));
    return it == _accounts.end() ? nullptr : &*it;
}

// Leaves the password unset, which login takes as "any password". Adding an id that exists, in any
// case, replaces the whole account, with its devices and friends.
void FakeChatStore::addUser(const QString &publicId)
{
    Account a;
    a.id = "u-" + publicId;
    a.publicId = publicId;
    a.displayName = publicId;
    // The first revision; a client has to send it back with its first profile change.
    a.revision = QStringLiteral("r1");
    _accounts.insert(lower(publicId), a);
}

void FakeChatStore::addUser(const QString &publicId, const QString &password, const QString &displayName)
{
    addUser(publicId);
    // Looked up again because the hash holds a copy of what the other addUser built.
    Account &a = *account(publicId);
    a.password = password;
    if (!displayName.isEmpty())
        a.displayName = displayName;
}

// Both accounts must exist already; a wrong id ends the program, so a mistake in a test's setup
// shows at once.
void FakeChatStore::addFriendship(const QString &firstPublicId, const QString &secondPublicId)
{
    Account *first = account(firstPublicId);
    Account *second = account(secondPublicId);
    if (!first || !second)
        qFatal("no account %s or %s", qPrintable(firstPublicId), qPrintable(secondPublicId));
    // Stores the ids as the accounts spell them, not as the caller did, since the sets compare
    // exactly.
    first->friends.insert(second->publicId);
    second->friends.insert(first->publicId);
}

QJsonObject FakeChatStore::userCard(const Account &account) const
{
    QJsonObject card{{"id", account.id},
                     {"public_id", account.publicId},
                     {"display_name", account.displayName},
                     {"official", account.official}};
    // Without a picture the key is left out, while /auth/profile sends it as null.
    if (account.avatarPng)
        card.insert("avatar_png", *account.avatarPng);
    return card;
}

// True when either side blocks the other. An unknown account blocks nobody. The accounts are found
// in any case, but the `blocked` sets compare exactly, so pass the ids as the accounts spell them.
bool FakeChatStore::blockedBetween(const QString &a, const QString &b) const
{
    const auto first = _accounts.constFind(lower(a));
    const auto second = _accounts.constFind(lower(b));
    return (first != _accounts.cend() && first->blocked.contains(b))
           || (second != _accounts.cend() && second->blocked.contains(a));
}

// Each user reads the events that concern them from a feed of their own, numbered from 1, both
// in /sync and on the realtime socket.
void FakeChatStore::publish(const QJsonObject &event, const QSet<QString> &audience)
{
    // An event has two numbers: its place in the store's whole log and its place in each reader's
    // feed. The store's third event may be the first for Brian: id 3 in `_events`, id 1 in his
    // feed. With an empty audience it is only logged.
    QJsonObject numbered = event;
    numbered.insert("id", qint64(_events.size() + 1));
    _events.append(numbered);
    for (const QString &user : audience) {
        QList<QJsonObject> &feed = _feeds[user];
        numbered.insert("id", qint64(feed.size() + 1));
        // Stored before it is sent, so a client that reacts to the frame by reading its feed finds
        // the event there.
        feed.append(numbered);
        _server.broadcastTo({user}, numbered);
        if (_options.onEvent)
            _options.onEvent(user, numbered);
    }
}

// --- sessions and code steps ---

const FakeChatStore::Session *FakeChatStore::sessionOf(const RecordedRequest &request, FakeReply &refusal)
{
    const QByteArray header = request.header("Authorization").value_or(QByteArray());
    const QString token = header.startsWith("Bearer ") ? QString::fromUtf8(header.mid(7)) : QString();
    // The default refusal, for a missing token and for a session whose account is gone; the later
    // cases overwrite it. It is filled even on success, so callers look at it only when the result
    // is null.
    refusal = refused(401, "unauthenticated", "Sign in required.");
    if (token.isEmpty())
        return nullptr;
    for (const Session &s : std::as_const(_sessions)) {
        if (s.access != token)
            continue;
        // An expired session stays in the list, because its refresh token can still renew it. A
        // zero `expiresAt` skips the check.
        if (s.expiresAt && s.expiresAt <= now()) {
            refusal = refused(401, "token_expired");
            return nullptr;
        }
        const Account *a = account(s.user);
        if (a && a->banned) {
            refusal = refused(403, "account_banned");
            return nullptr;
        }
        return a ? &s : nullptr;
    }
    // Tests address an account by its fixed token without signing in first.
    if (_options.fixedTokens && token.startsWith(u"token-")) {
        if (Account *a = account(token.mid(6)); a && !a->banned) {
            // Kept as a real session without a device or expiry, so the next request finds it in
            // the loop above. "token-alice" gives the account "alice" and the refresh token
            // "refresh-alice".
            _sessions.append(Session{a->publicId, {}, token, "refresh-" + a->publicId, 0});
            return &_sessions.last();
        }
    }
    refusal = refused(401, "invalid_token");
    return nullptr;
}

void FakeChatStore::expireAccess(const QString &publicId)
{
    const Account *a = account(publicId);
    for (Session &s : _sessions) {
        if (a && s.user == a->publicId)
            s.expiresAt = now();
    }
}

// Without a device id all sessions of the user go. `user` is compared exactly, so pass the
// account's own `publicId`.
void FakeChatStore::endSessions(const QString &user, const QString &deviceId)
{
    _sessions.removeIf([&](const Session &s) {
        return s.user == user && (deviceId.isEmpty() || s.deviceId == deviceId);
    });
}

// Keeps the request's `body` with the challenge, so the confirming step can carry on with it and
// the client need only send the challenge id and the code. Returns that id.
QString FakeChatStore::startChallenge(Challenge::Kind kind, QJsonObject body, const QString &user, const QString &label)
{
    const QString id = randomToken();
    // Padded to six digits: 42 becomes "000042".
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    _challenges.insert(id, Challenge{kind, code, now() + kCodeLifetimeUs, 0, std::move(body), user});
    _lastCode = code;
    if (_options.log)
        _options.log(QStringLiteral("%1: %2").arg(label, code));
    return id;
}

std::optional<FakeChatStore::Challenge> FakeChatStore::takeChallenge(const QJsonObject &body, FakeReply &refusal)
{
    // Set ahead for every failure, so an unknown id, an expired code and a wrong one look alike.
    // It stays filled on success too, and callers return it when the challenge turns out to be of
    // another kind.
    refusal = refused(400, "verification_failed", "Verification failed.");
    auto it = _challenges.find(body.value("challenge_id").toString());
    if (it == _challenges.end())
        return std::nullopt;
    if (it->expiresAt <= now()) {
        _challenges.erase(it);
        return std::nullopt;
    }
    if (it->code != body.value("code").toString()) {
        // A wrong code leaves the challenge open for another try until the limit is reached.
        if (++it->attempts >= kCodeAttempts)
            _challenges.erase(it);
        return std::nullopt;
    }
    // Copied out before the erase, which ends the entry's life. A right code works once, even if
    // the caller then rejects the challenge's kind.
    Challenge challenge = *it;
    _challenges.erase(it);
    return challenge;
}

// Signs `account` in on the device that `request` names, or on a new one.
FakeReply FakeChatStore::signIn(Account &account, const QJsonObject &request, bool trustDevice)
{
    if (account.banned)
        return refused(403, "account_banned");
    const QString deviceId = request.value("device_id").toString();
    const QString secret = request.value("device_relogin_secret").toString();
    Device *device = nullptr;
    for (Device &d : account.devices) {
        // A device is known only by its id and secret together, and only until it is revoked;
        // anything else counts as a new device.
        if (!d.revoked && !deviceId.isEmpty() && d.id == deviceId && d.reloginSecret == secret)
            device = &d;
    }
    // Nothing is stored on the account yet. The whole request waits in the challenge, and
    // /auth/login/verify-device calls signIn again with it and `trustDevice` set, which passes
    // this point.
    if (!device && !trustDevice && _options.verifyNewDevices) {
        const QString id = startChallenge(Challenge::Kind::Device, request, account.publicId,
                                          QStringLiteral("新设备验证码（%1）").arg(account.publicId));
        return FakeReply::json(200, QJsonObject{{"requires_device_verification", true}, {"challenge_id", id}});
    }
    QJsonObject reply;
    if (!device) {
        Device d;
        d.id = QStringLiteral("dev-%1").arg(_nextId++);
        d.displayName = request.value("display_name").toString();
        d.platform = request.value("platform").toString();
        d.reloginSecret = randomToken();
        d.createdAt = now();
        account.devices.append(d);
        // Points at the stored copy rather than the local `d`, which ends with this block.
        device = &account.devices.last();
        // The secret is sent only when the device is made; the client must keep it to be
        // recognised next time.
        reply.insert("device_relogin_secret", d.reloginSecret);
    }
    // Put in front, so the list reads newest first. Notices and devices draw on the same counter:
    // "dev-7" may be followed by "notice-8".
    account.notices.prepend(QJsonObject{{"id", QStringLiteral("notice-%1").arg(_nextId++)},
                                        {"platform", device->platform},
                                        {"display_name", device->displayName},
                                        {"device_id", device->id},
                                        {"logged_in_at", nowText()}});
    Session session{account.publicId, device->id, randomToken(), randomToken(), 0};
    if (_options.fixedTokens) {
        session.access = "token-" + account.publicId;
        session.refresh = "refresh-" + account.publicId;
    } else if (_options.accessLifetimeMs > 0) {
        // Milliseconds to microseconds: a lifetime of 60000 becomes 60000000.
        session.expiresAt = now() + _options.accessLifetimeMs * 1000;
    }
    _sessions.append(session);
    reply.insert("access_token", session.access);
    reply.insert("refresh_token", session.refresh);
    reply.insert("account", QJsonObject{{"id", account.id}, {"public_id", account.publicId}});
    reply.insert("device", QJsonObject{{"id", device->id}});
    return FakeReply::json(200, reply);
}

void FakeChatStore::addAuthRoutes()
{
    on("POST", "/auth/login", Access::Public, [this](Call &c) {
        Account *a = account(c.body.value("public_id").toString());
        // An unknown account and a wrong password get the same answer. An account without a
        // password passes with anything.
        if (!a || (a->password && *a->password != c.body.value("password").toString()))
            return refused(401, "invalid_credentials", "Invalid account or password.");
        return signIn(*a, c.body, false);
    });
    on("POST", "/auth/login/verify-device", Access::Public, [this](Call &c) {
        FakeReply refusal;
        const auto challenge = takeChallenge(c.body, refusal);
        // A code meant for registration or reset does not open a device, and is used up by the
        // attempt.
        if (!challenge || challenge->kind != Challenge::Kind::Device)
            return refusal;
        Account *a = account(challenge->user);
        // The stored request is replayed, not this one, which carries only the code. signIn checks
        // the ban again, as it may have come in between.
        return a ? signIn(*a, challenge->body, true) : refusal;
    });
    on("POST", "/auth/register/start", Access::Public, [this](Call &c) {
        const QString publicId = c.body.value("public_id").toString().trimmed();
        const QString password = c.body.value("password").toString();
        if (publicId.size() < 4 || password.size() < 8)
            return refused(400, "invalid_request", "Invalid registration details.");
        // Checked here and again on confirmation: a started registration does not reserve the id,
        // so two may run for the same one and the first to confirm gets it.
        if (account(publicId))
            return refused(409, "register_conflict");
        const QString id = startChallenge(Challenge::Kind::Register, c.body, {},
                                          QStringLiteral("注册验证码（%1）").arg(publicId));
        return FakeReply::json(200, QJsonObject{{"challenge_id", id}});
    });
    on("POST", "/auth/register/confirm", Access::Public, [this](Call &c) {
        FakeReply refusal;
        const auto challenge = takeChallenge(c.body, refusal);
        if (!challenge || challenge->kind != Challenge::Kind::Register)
            return refusal;
        const QString publicId = challenge->body.value("public_id").toString().trimmed();
        if (account(publicId))
            return refused(409, "register_conflict");
        addUser(publicId, challenge->body.value("password").toString());
        Account &a = *account(publicId);
        a.email = challenge->body.value("email").toString();
        a.phone = challenge->body.value("phone").toString();
        // The code has just been proven, so the first device is trusted without asking for a
        // second one.
        return signIn(a, challenge->body, true);
    });
    on("POST", "/auth/password/forgot", Access::Public, [this](Call &c) {
        const QString email = lower(c.body.value("email").toString());
        const QString phone = c.body.value("phone").toString().trimmed();
        QString user;
        for (const Account &a : std::as_const(_accounts)) {
            // Empty fields match nobody; otherwise a request without an email would find every
            // account that has none.
            if ((!email.isEmpty() && lower(a.email) == email) || (!phone.isEmpty() && a.phone == phone))
                user = a.publicId;
        }
        // The reply never tells whether such an account exists; only a real one gets a code.
        if (user.isEmpty()) {
            // This id is never stored, so a later reset with it fails just like one with a wrong
            // code.
            const QString id = randomToken();
            if (_options.log)
                _options.log(QStringLiteral("找回密码：没有这个邮箱或手机号的账号"));
            return FakeReply::json(200, QJsonObject{{"challenge_id", id}});
        }
        const QString id = startChallenge(Challenge::Kind::Reset, c.body, user,
                                          QStringLiteral("重置密码验证码（%1）").arg(user));
        return FakeReply::json(200, QJsonObject{{"challenge_id", id}});
    });
    on("POST", "/auth/password/reset", Access::Public, [this](Call &c) {
        const QString password = c.body.value("new_password").toString();
        // Tested before the challenge is taken, so a password that is too short does not use up
        // the code.
        if (password.size() < 8)
            return refused(400, "invalid_request", "密码至少 8 位");
        FakeReply refusal;
        const auto challenge = takeChallenge(c.body, refusal);
        if (!challenge || challenge->kind != Challenge::Kind::Reset)
            return refusal;
        if (Account *a = account(challenge->user)) {
            a->password = password;
            // Random access and refresh tokens issued under the old password stop working on every
            // device.
            endSessions(a->publicId);
        }
        return FakeReply::json(200, QJsonObject());
    });
    on("POST", "/auth/token/refresh", Access::Public, [this](Call &c) {
        const QString token = c.body.value("refresh_token").toString();
        for (Session &s : _sessions) {
            if (token.isEmpty() || s.refresh != token)
                continue;
            const Account *a = account(s.user);
            if (!a)
                break;
            // Both tokens are replaced in place: the session keeps its device, and the old refresh
            // token is good no more. Expiry of the access token is not looked at, since renewing
            // it is the purpose. Fixed tokens are handed back unchanged.
            if (!_options.fixedTokens) {
                s.access = randomToken();
                s.refresh = randomToken();
                s.expiresAt = _options.accessLifetimeMs > 0 ? now() + _options.accessLifetimeMs * 1000 : 0;
            }
            return FakeReply::json(200, QJsonObject{{"access_token", s.access},
                                                    {"refresh_token", s.refresh},
                                                    {"account", QJsonObject{{"id", a->id}, {"public_id", a->publicId}}}});
        }
        return refused(401, "invalid_token");
    });
    on("POST", "/auth/logout", Access::User, [this](Call &c) {
        // Copied, because `c.session` points into the list that removeIf is about to shift. With
        // fixed tokens all sign-ins of an account share one access token, so they all end
        // together.
        const QString access = c.session->access;
        _sessions.removeIf([&](const Session &s) { return s.access == access; });
        return FakeReply::json(200, QJsonObject());
    });
    on("POST", "/ws/ticket", Access::User, [this](Call &c) {
        return FakeReply::json(200, QJsonObject{{"ticket", _server.issueTicket(c.user->publicId)}});
    });
}

// --- the signed-in account: profile, devices, account actions ---

void FakeChatStore::addAccountRoutes()
{
    on("GET", "/auth/me", Access::User, [](Call &c) {
        return FakeReply::json(200, QJsonObject{{"id", c.user->id},
                                                {"public_id", c.user->publicId},
                                                {"admin_role", c.user->adminRole.isEmpty() ? QJsonValue()
                                                                                           : QJsonValue(c.user->adminRole)},
                                                {"official", c.user->official},
                                                {"device_id", c.session->deviceId}});
    });
    // Captures nothing and is copied into both handlers, as the local itself is gone once the
    // routes are added.
    auto profile = [](const Account &a) {
        QJsonObject reply{{"display_name", a.displayName}, {"revision", a.revision}};
        reply.insert("avatar_png", a.avatarPng ? QJsonValue(*a.avatarPng) : QJsonValue());
        return FakeReply::json(200, reply);
    };
    on("GET", "/auth/profile", Access::User, [profile](Call &c) { return profile(*c.user); });
    on("PATCH", "/auth/profile", Access::User, [this, profile](Call &c) {
        const QString mutation = c.body.value("mutation_id").toString();
        const QString name = c.body.value("display_name").toString().trimmed();
        // A save sent again after its answer was lost finds itself already applied.
        if (!mutation.isEmpty() && c.user->revision == mutation)
            return profile(*c.user);
        // The client must name the revision it edited, so a change made from stale data does not
        // overwrite a newer one.
        if (c.body.value("revision").toString() != c.user->revision)
            return refused(409, "profile_conflict", "资料已在其他设备上修改，请重新读取。");
        // An empty mutation id is refused because it becomes the next revision.
        if (name.isEmpty() || name.size() > 32 || mutation.isEmpty())
            return refused(400, "invalid_request", "昵称需为 1 至 32 个字符。");
        c.user->displayName = name;
        // A missing or null picture leaves the present one as it is.
        if (c.body.value("avatar_png").isString())
            c.user->avatarPng = c.body.value("avatar_png").toString();
        c.user->revision = mutation;
        // Goes to the account itself, so its other signed-in devices learn of the change.
        publish(QJsonObject{{"type", "profile_updated"}}, {c.user->publicId});
        return profile(*c.user);
    });
    on("GET", "/devices", Access::User, [](Call &c) {
        QJsonArray devices;
        // Revoked devices stay in the list, marked by their flag.
        for (const Device &d : std::as_const(c.user->devices)) {
            devices.append(QJsonObject{{"id", d.id},
                                       {"display_name", d.displayName},
                                       {"platform", d.platform},
                                       {"revoked", d.revoked},
                                       {"created_at", Instant::fromMicros(d.createdAt).toIso8601()}});
        }
        return FakeReply::json(200, QJsonObject{{"devices", devices}});
    });
    on("GET", "/devices/security-notices", Access::User, [](Call &c) {
        QJsonArray notices;
        for (const QJsonObject &n : std::as_const(c.user->notices))
            notices.append(n);
        return FakeReply::json(200, QJsonObject{{"notices", notices}});
    });
    on("POST", "/devices/*/revoke", Access::User, [this](Call &c) {
        for (Device &d : c.user->devices) {
            // Revoking ends the device's sessions, the caller's own if it is that device, and
            // signIn no longer accepts its secret. A second try gets 404.
            if (d.id == c.args[0] && !d.revoked) {
                d.revoked = true;
                endSessions(c.user->publicId, d.id);
                return FakeReply::json(200, QJsonObject());
            }
        }
        return refused(404, "not_found");
    });
    on("GET", "/auth/announcements", Access::User, [](Call &) { return emptyList("announcements"); });
    on("GET", "/chat/retention", Access::User,
       [](Call &) { return FakeReply::json(200, QJsonObject{{"cutoff_at", QJsonValue()}}); });
    // The report is checked for a known target and a reason, then answered without being stored.
    on("POST", "/auth/reports", Access::User, [this](Call &c) {
        if (!account(c.body.value("target_public_id").toString()))
            return refused(404, "not_found");
        if (c.body.value("reason").toString().trimmed().isEmpty())
            return refused(400, "invalid_request", "请填写举报原因。");
        return FakeReply::json(200, QJsonObject());
    });
    auto ownsGroup = [this](const Account &user) {
        for (const Conversation &conversation : std::as_const(_conversations)) {
            // A group whose owner is its last member does not count, so it does not hold up
            // closing the account.
            if (conversation.kind == u"group" && conversation.owner == user.publicId && conversation.members.size() > 1)
                return true;
        }
        return false;
    };
    on("POST", "/auth/close-check", Access::User, [ownsGroup](Call &c) {
        return ownsGroup(*c.user) ? refused(409, "owner_transfer_required") : FakeReply::json(200, QJsonObject());
    });
    // Runs the group check again by itself, since things may have changed after /auth/close-check
    // or the client may have skipped it.
    on("POST", "/auth/close", Access::User, [this, ownsGroup](Call &c) {
        if (c.user->password && *c.user->password != c.body.value("password").toString())
            return refused(401, "invalid_credentials", "Invalid account or password.");
        // Only a JSON true will do; the text "true" or the number 1 is refused.
        if (c.body.value("confirm") != QJsonValue(true))
            return refused(400, "invalid_request", "请确认注销。");
        if (ownsGroup(*c.user))
            return refused(409, "owner_transfer_required");
        // A copy, because `c.user` points at the account that is removed below and the id is still
        // needed.
        const QString gone = c.user->publicId;
        endSessions(gone);
        // Clears the id from the others, so that a later account of the same name does not start
        // with old friends, blocks or requests. Conversations are left as they are.
        for (Account &other : _accounts) {
            other.friends.remove(gone);
            other.blocked.remove(gone);
        }
        _requests.removeIf([&](const FriendRequest &r) { return r.from == gone || r.to == gone; });
        _accounts.remove(lower(gone));
        return FakeReply::json(200, QJsonObject());
    });
}

} // namespace tavro::test

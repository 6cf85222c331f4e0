/*
 * Runs the signed-in session behind the main window and derives the window's frame from it.
 * setAppState() hands the services to start(), which builds the SocialController, connects its
 * parts' signals to this object and spawns the background work. From then on the thread, session
 * and contacts signals feed the chrome, banner and badge, while width and tab changes also go
 * through _updateChrome(). stop() undoes the connections and releases the controller. _social
 * doubles as the running flag: start() returns if it is set, stop() if it is not.
 */
#include "home_shell.h"

#include "appearance/appearance.h"
#include "auth/auth_controller.h"
#include "core/async.h"
#include "diagnostics/startup_diagnostics.h"
#include "friends/friend_files.h"
#include "screens/tavro_app_state.h"
#include "social/app_lifecycle.h"

#include <fenra/app_context.h>

namespace tavro {

namespace {

constexpr qreal kRailWidth = 900;
constexpr qreal kPanesWidth = 760;

} // namespace

// At width 700 with a conversation open on the messages tab, panes is false, so immersive holds
// and the bars go. At 800 panes is true and the bars stay; at 900 the rail replaces them.
ShellChrome HomeShellState::chrome(qreal width, Tab tab, bool conversationOpen)
{
    ShellChrome out;
    out.panes = width >= kPanesWidth;
    out.friendsHeader = width >= kRailWidth;
    out.rail = width >= kRailWidth;
    const bool immersive = !out.panes && tab == Tab::MessagesTab && conversationOpen;
    out.bars = !out.rail && !immersive;
    return out;
}

QString HomeShellState::bannerTextFor(bool connected, bool reconnecting, bool offlineBanner)
{
    // A live connection hides the banner whatever the other flags say; reconnecting merely picks
    // the wording once offlineBanner asks for a banner.
    if (connected || !offlineBanner)
        return {};
    return reconnecting ? QStringLiteral("正在重新连接…") : QStringLiteral("连接暂时中断，恢复后会同步消息");
}

QString HomeShellState::badgeText(qint64 unreadRequests)
{
    return unreadRequests > 0 ? QString::number(unreadRequests) : QString();
}

HomeShellState::HomeShellState(QObject *parent)
    : QObject(parent)
{
}

HomeShellState::~HomeShellState()
{
    stop();
}

TavroAppState *HomeShellState::appState() const
{
    return _appState;
}

void HomeShellState::setAppState(TavroAppState *state)
{
    if (_appState == state)
        return;
    _appState = state;
    Q_EMIT appStateChanged();
    // A different state set while a session runs replaces the pointer but does not restart the
    // session.
    if (state && !_social)
        start(state->homeServices());
}

void HomeShellState::start(HomeServices services)
{
    if (_social || !services.auth)
        return;
    _services = std::move(services);
    SocialControllerDependencies deps =
        _services.socialDependencies ? _services.socialDependencies() : SocialControllerDependencies{};
    // What the factory supplied wins and the shell's services fill the gaps. This has to happen
    // before deps is moved into the controller.
    if (!deps.diagnostics)
        deps.diagnostics = _services.diagnostics;
    if (!deps.filePicker)
        deps.filePicker = _services.filePicker;
    _social = new SocialController(*_services.auth, _services.localNotify, std::move(deps));
    _friendFiles = new HostFriendFiles(_services.messenger, this);

    // In front unless the window is already minimised or hidden; a lost focus is no pause.
    const auto state = _services.lifecycle ? _services.lifecycle->state() : fenra::AppLifecycleState::Resumed;
    _social->session()->setInForeground(foregroundStep(true, state) != ForegroundStep::Pause);
    if (Appearance *appearance = _services.appearance) {
        auto copyNotify = [this, appearance] {
            if (_social) {
                _social->setNotifyPreview(appearance->notifyPreview());
                _social->setNotifySound(appearance->notifySound());
            }
        };
        // Run once by hand because Appearance::changed reports later changes alone; without this
        // the new controller would not get the present settings.
        copyNotify();
        connect(appearance, &Appearance::changed, this, copyNotify);
    }
    _lifecycleLink = new SocialLifecycleLink(_services.lifecycle, _social, this);
    connect(_lifecycleLink, &SocialLifecycleLink::resumed, this, &HomeShellState::_onResumed);

    // A sign-out from anywhere (another screen, a revoked device, a closed account, a lost
    // session) ends the session at once, before the root takes the shell down.
    connect(_services.auth, &AuthController::changed, this, [this] {
        if (_social && !_services.auth->signedIn()) {
            // The root may already be taking the view down (its handlers no longer run), so
            // the pages are cleared from here, before the controller goes.
            if (_pageStack)
                QMetaObject::invokeMethod(_pageStack, "clear");
            Q_EMIT sessionEnding();
            // stop() also disconnects this handler from the account controller, so a further
            // change does not end the session twice.
            stop();
        }
    });
    connect(_social->thread(), &SocialPart::changed, this, &HomeShellState::_onThread);
    connect(_social->session(), &SocialPart::changed, this, &HomeShellState::bannerChanged);
    connect(_social->contacts(), &SocialPart::changed, this, &HomeShellState::badgeChanged);
    // The starting point for _onThread(): without it, a generation that already differs from the
    // stored one would look like a newly opened conversation and switch the tab.
    _lastOpenGeneration = _social->thread()->openGeneration();
    Q_EMIT socialChanged();
    Q_EMIT bannerChanged();
    Q_EMIT badgeChanged();
    _updateChrome();

    StartupDiagnostics &diagnostics = _services.diagnostics ? *_services.diagnostics : StartupDiagnostics::instance();
    diagnostics.record(QStringLiteral("6_home_init_start"));
    spawn(_social->refreshLists());
    spawn(_social->startRealtime());
    _social->startNotifyTapHandling();
    spawn(_social->syncRemotePush());
    spawn(_social->loadQr());
}

void HomeShellState::setPageStack(QObject *stack)
{
    if (stack == _pageStack)
        return;
    _pageStack = stack;
    Q_EMIT pageStackChanged();
}

void HomeShellState::stop()
{
    if (!_social)
        return;
    // The link goes first, since it was built around the controller that is about to be released.
    delete _lifecycleLink;
    _lifecycleLink = nullptr;
    if (_services.auth)
        disconnect(_services.auth, nullptr, this, nullptr);
    if (_services.appearance)
        disconnect(_services.appearance, nullptr, this, nullptr);
    SocialController *social = _social;
    disconnect(social->thread(), nullptr, this, nullptr);
    disconnect(social->session(), nullptr, this, nullptr);
    disconnect(social->contacts(), nullptr, this, nullptr);
    // Cleared before release(), so a getter or a nested stop() reached during that call finds no
    // session. The local pointer keeps the controller reachable for the call itself.
    _social = nullptr;
    social->release();
    Q_EMIT socialChanged();
}

void HomeShellState::setTab(Tab tab)
{
    if (_tab == tab)
        return;
    _tab = tab;
    Q_EMIT tabChanged();
    _updateChrome();
}

void HomeShellState::setWidth(qreal width)
{
    // _width starts at 0, and qFuzzyCompare holds a first positive width to be different from 0,
    // so that width is taken in.
    if (qFuzzyCompare(_width, width))
        return;
    _width = width;
    _updateChrome();
}

QString HomeShellState::bannerText() const
{
    if (!_social)
        return {};
    const RealtimeSession &session = *_social->session();
    return bannerTextFor(session.socketConnected(), session.socketReconnecting(), session.showOfflineBanner());
}

QString HomeShellState::unreadRequestsBadge() const
{
    return _social ? badgeText(_social->contacts()->unreadRequestCount()) : QString();
}

QVariantList HomeShellState::announcements() const
{
    QVariantList out;
    if (!_social)
        return out;
    for (const QJsonObject &entry : _social->lists()->announcements()) {
        out.append(QVariantMap{{QStringLiteral("title"), entry.value(QLatin1String("title")).toString()},
                               {QStringLiteral("body"), entry.value(QLatin1String("body")).toString()}});
    }
    return out;
}

int HomeShellState::unreadRequests() const
{
    // Capped while still a qint64: a count above INT_MAX yields INT_MAX instead of a wrapped
    // number.
    return _social ? int(std::min<qint64>(_social->contacts()->unreadRequestCount(), INT_MAX)) : 0;
}

QObject *HomeShellState::lifecycle() const
{
    return _services.lifecycle;
}

void HomeShellState::_onThread()
{
    // Opening a conversation from elsewhere (a friend's page, a group, a notification) lands
    // on the messages tab.
    const int generation = _social->thread()->openGeneration();
    if (generation != _lastOpenGeneration) {
        _lastOpenGeneration = generation;
        setTab(Tab::MessagesTab);
    }
    // Needed even after setTab(), which returns early when the messages tab is already selected:
    // opening or closing a conversation there still alters the bars in a narrow window.
    _updateChrome();
}

void HomeShellState::_onResumed()
{
    if (_services.auth)
        spawn(_services.auth->checkProfile(true));
    // The preview setting is handed over again on return, while the sound setting travels with
    // start() and Appearance::changed.
    if (_social && _services.appearance)
        _social->setNotifyPreview(_services.appearance->notifyPreview());
}

void HomeShellState::_updateChrome()
{
    // Without a session the conversation counts as closed, so the width alone decides the frame.
    const bool open = _social && _social->thread()->isOpen();
    const ShellChrome next = chrome(_width, _tab, open);
    if (next == _chrome)
        return;
    _chrome = next;
    Q_EMIT chromeChanged();
}

} // namespace tavro

#pragma once

#include "social/social_controller.h"

#include <QVariantList>

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace fenra {
class AppLifecycle;
class BinaryMessenger;
}

namespace tavro {

class Appearance;
class AuthController;
class FriendFiles;
class LocalNotify;
class SocialLifecycleLink;
class StartupDiagnostics;
class TavroAppState;

// The main window's frame at a given width: a rail from 900 px, an app bar and a bottom bar
// below that, and no chrome at all under 760 px while the messages tab shows a conversation.
struct ShellChrome {
    bool rail = false;
    bool bars = false;
    bool panes = false;        // the messages hub lays out its panes side by side
    bool friendsHeader = false;
    friend bool operator==(const ShellChrome &, const ShellChrome &) = default;
};

// What the shell needs to create a session; the application state hands its own.
struct HomeServices {
    AuthController *auth = nullptr;
    Appearance *appearance = nullptr;
    LocalNotify *localNotify = nullptr;          // may be null: no notifications
    fenra::AppLifecycle *lifecycle = nullptr;    // may be null: always in front
    StartupDiagnostics *diagnostics = nullptr;   // the process-wide record when null
    FilePicker *filePicker = nullptr;            // may be null: no file can be chosen
    // The controller's dependencies; tests put fakes in. Defaults when empty.
    std::function<SocialControllerDependencies()> socialDependencies;
    fenra::BinaryMessenger *messenger = nullptr; // the host link: the friend pages' open-file dialog
};

// The state of the signed-in main window: it creates and owns the session's social
// controller, starts its background work, forwards the lifecycle, keeps the selected tab and
// the frame's layout, and lets go of the controller (release()) when the shell goes away or
// the account signs out, after which the session sends nothing more.
class HomeShellState : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("screens/tavro_app_state.h")
    QML_ELEMENT
    Q_PROPERTY(tavro::TavroAppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(tavro::SocialController *social READ social NOTIFY socialChanged)
    Q_PROPERTY(tavro::HomeShellState::Tab tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY chromeChanged)
    Q_PROPERTY(bool rail READ rail NOTIFY chromeChanged)
    Q_PROPERTY(bool bars READ bars NOTIFY chromeChanged)
    Q_PROPERTY(bool panes READ panes NOTIFY chromeChanged)
    Q_PROPERTY(bool friendsHeader READ friendsHeader NOTIFY chromeChanged)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY bannerChanged)
    Q_PROPERTY(QString unreadRequestsBadge READ unreadRequestsBadge NOTIFY badgeChanged)
    Q_PROPERTY(int unreadRequests READ unreadRequests NOTIFY badgeChanged)
    // The application's lifecycle, for pages that follow it (the video page pauses with it).
    Q_PROPERTY(QObject *lifecycle READ lifecycle NOTIFY socialChanged)
    Q_PROPERTY(tavro::FriendFiles *friendFiles READ friendFiles NOTIFY socialChanged)
    Q_PROPERTY(QObject *pageStack READ pageStack WRITE setPageStack NOTIFY pageStackChanged)

public:
    enum class Tab { MessagesTab, FriendsTab, MeTab };
    Q_ENUM(Tab)

    static ShellChrome chrome(qreal width, Tab tab, bool conversationOpen);
    // The connection banner's text; empty while it is hidden.
    static QString bannerTextFor(bool connected, bool reconnecting, bool offlineBanner);
    // The friends entry's badge: the count in full, empty at 0.
    static QString badgeText(qint64 unreadRequests);

    explicit HomeShellState(QObject *parent = nullptr);
    ~HomeShellState() override;

    TavroAppState *appState() const;
    // Set once by the view; starts the session with the application's services.
    void setAppState(TavroAppState *state);
    // Starts the session: the controller, the lifecycle forwarding and, without waiting, the
    // list refresh, the realtime session, notification taps, remote push and the QR code.
    void start(HomeServices services);
    // Lets go of the controller; nothing of the session runs or is sent afterwards.
    Q_INVOKABLE void stop();
    // The stack of pages opened over the tabs: a sign-out clears it before the controller goes.
    QObject *pageStack() const { return _pageStack; }
    void setPageStack(QObject *stack);

    SocialController *social() const { return _social; }
    FriendFiles *friendFiles() const { return _friendFiles; }
    Tab tab() const { return _tab; }
    void setTab(Tab tab);
    qreal width() const { return _width; }
    void setWidth(qreal width);
    bool rail() const { return _chrome.rail; }
    bool bars() const { return _chrome.bars; }
    bool panes() const { return _chrome.panes; }
    bool friendsHeader() const { return _chrome.friendsHeader; }
    QString bannerText() const;
    QString unreadRequestsBadge() const;
    int unreadRequests() const;
    QObject *lifecycle() const;
    // The system announcements as the notices page shows them: "title" and "body", "" when
    // absent.
    Q_INVOKABLE QVariantList announcements() const;

Q_SIGNALS:
    void appStateChanged();
    void socialChanged();
    void tabChanged();
    void chromeChanged();
    void bannerChanged();
    void badgeChanged();
    // The account signed out: the opened pages go now, the session right after.
    void sessionEnding();
    void pageStackChanged();

private:
    void _onThread();
    void _onResumed();
    void _updateChrome();

    QPointer<TavroAppState> _appState;
    HomeServices _services;
    QPointer<SocialController> _social;
    FriendFiles *_friendFiles = nullptr;
    SocialLifecycleLink *_lifecycleLink = nullptr;
    Tab _tab = Tab::MessagesTab;
    qreal _width = 0;
    ShellChrome _chrome;
    int _lastOpenGeneration = 0;
    QPointer<QObject> _pageStack;
};

} // namespace tavro

#pragma once

#include "auth_fixture.h"
#include "fake_realtime.h"
#include "screens/root_router.h"
#include "screens/tavro_app_state.h"

#include <fenra/app_context.h>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace tavro::test {

using Screen = RootRouter::Screen;
using Page = RootRouter::AuthPage;

// The whole root view in an offscreen window, over the account controller of an
// AuthFixture. Controls are found by their keys and pressed with the mouse, so a hidden or
// disabled control cannot be pressed.
struct AppHarness {
    AuthFixture f;
    fenra::AppLifecycle lifecycle;
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<TavroAppState> state;
    QQuickItem *root = nullptr;

    // The realtime sockets of every signed-in session, newest last; null once destroyed.
    QList<QPointer<FakeRealtimeSocket>> sockets;
    QTemporaryDir sessionFiles;

    explicit AppHarness(QSize size = QSize(1000, 700))
    {
        window.resize(size);
        TavroAppState::Dependencies deps{f.auth.get(), &lifecycle, &f.diagnostics, false};
        // A signed-in session talks to the fake transport and opens fake sockets, recorded
        // here as they open.
        deps.socialDependencies = [this] {
            auto connector = std::make_unique<RecordingConnector>(this);
            SocialControllerDependencies d;
            d.draftsFolder = sessionFiles.path() + "/drafts";
            d.tempDir = sessionFiles.path();
            d.diagnostics = &f.diagnostics;
            d.realtime = std::move(connector);
            return d;
        };
        state = std::make_unique<TavroAppState>(std::move(deps));
    }

    struct RecordingConnector final : RealtimeConnector {
        explicit RecordingConnector(AppHarness *h) : harness(h) {}
        AppHarness *harness;
        FakeRealtimeConnector inner;
        QCoro::Task<RealtimeSocketPtr> connect(QUrl url, HttpHeaders headers) override
        {
            auto socket = co_await inner.connect(std::move(url), std::move(headers));
            harness->sockets.append(inner.last());
            co_return socket;
        }
    };
    ~AppHarness() { state.reset(); }

    RootRouter &router() { return *state->router(); }

    // Mounts the view and lets the gate pass to the login screen.
    void startSignedOut()
    {
        f.reply("GET /app/version", 200, QJsonObject{});
        start();
        QTRY_COMPARE(router().screen(), Screen::Login);
        settle();
    }
    void start()
    {
        state->start();
        root = createTavroApp(&engine, state.get(), window.contentItem());
        QVERIFY(root);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (window.isExposed())
            window.grabWindow(); // runs a frame: bindings and layouts are current
    }

    // The visible control with this key, searched through the visual tree (popups included).
    QQuickItem *find(const QString &key) { return findIn(window.contentItem(), key); }
    static QQuickItem *findIn(QQuickItem *item, const QString &key)
    {
        if (!item->isVisible())
            return nullptr;
        if (item->objectName() == key)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findIn(child, key))
                return found;
        }
        return nullptr;
    }
    bool shows(const QString &key) { return find(key) != nullptr; }
    QString textOf(const QString &key)
    {
        QQuickItem *item = find(key);
        return item ? item->property("text").toString() : QStringLiteral("<hidden>");
    }
    void type(const QString &key, const QString &text)
    {
        QQuickItem *item = find(key);
        QVERIFY2(item, qPrintable("no visible control " + key));
        item->setProperty("text", text);
    }
    void click(const QString &key)
    {
        settle();
        QQuickItem *item = find(key);
        QVERIFY2(item, qPrintable("no visible control " + key));
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QVERIFY2(window.contentItem()->contains(at), qPrintable(key + " is outside the window"));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
    // The error text shown under a field.
    QString fieldError(const QString &key)
    {
        QQuickItem *item = find(key);
        return item ? item->property("errorText").toString() : QStringLiteral("<hidden>");
    }
    int requests(const QString &path) const { return f.requestsTo(path).size(); }

    // Writes the window to $TAVRO_SCREENSHOT_DIR/<name>.png when that is set.
    void screenshot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        settle();
        window.grabWindow().save(dir + "/" + name + ".png");
    }
};

} // namespace tavro::test

#pragma once

#include "app_harness.h"
#include "appearance/appearance.h"
#include "appearance/tavro_theme.h"
#include "screens/tavro_app_state.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace tavro::test {

// One QML page of the module in an offscreen window. `load` makes the page, its properties set
// before it completes; a fixture that needs its own set-up first derives from this and loads in
// its constructor (and resets `root` in its destructor when the page uses what it holds).
struct PageHarness {
    Appearance appearance;
    TavroTheme theme;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;

    explicit PageHarness(bool dark = false)
    {
        registerTavroQmlTypes(&engine);
        theme.setAppearance(&appearance);
        theme.setSystemDark(dark);
        theme.setReduceMotion(true);
        TavroTheme::provide(&engine, &theme);
    }
    // The page of QML type `type`, filling the window.
    PageHarness(const QString &type, const QVariantMap &properties, QSize size = QSize(900, 720), bool dark = false)
        : PageHarness(dark)
    {
        load(QStringLiteral("import QtQuick\nimport Tavro\n%1 { anchors.fill: parent }").arg(type), properties, size);
    }

    // Makes the QML document `qml` the window's page at `size`.
    void load(const QString &qml, const QVariantMap &properties, QSize size)
    {
        window.resize(size);
        QQmlComponent component(&engine);
        component.setData(qml.toUtf8(), QUrl("qrc:/page.qml"));
        root.reset(qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext())));
        if (!root) {
            QTest::qFail(qPrintable(component.errorString()), __FILE__, __LINE__);
            return;
        }
        for (auto it = properties.begin(); it != properties.end(); ++it)
            root->setProperty(it.key().toUtf8(), it.value());
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(size));
        component.completeCreate();
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            QTest::qFail("the window was not shown", __FILE__, __LINE__);
        settle();
    }
    ~PageHarness() { root.reset(); }

    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        window.grabWindow();
    }
    QQuickItem *find(const QString &key) { return AppHarness::findIn(window.contentItem(), key); }
    bool shows(const QString &key) { return find(key) != nullptr; }
    QString textOf(const QString &key)
    {
        QQuickItem *item = find(key);
        return item ? item->property("text").toString() : QStringLiteral("<hidden>");
    }
    bool enabled(const QString &key)
    {
        QQuickItem *item = find(key);
        return item && item->isEnabled();
    }
    void click(const QString &key, Qt::MouseButton button = Qt::LeftButton)
    {
        settle();
        QQuickItem *item = find(key);
        QVERIFY2(item, qPrintable("no visible control " + key));
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(&window, button, Qt::NoModifier, at);
        settle();
    }
    // Writes the window to $TAVRO_SCREENSHOTS/<name>.png when that is set.
    void screenshot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("TAVRO_SCREENSHOTS");
        if (dir.isEmpty())
            return;
        settle();
        window.grabWindow().save(dir + "/" + name + ".png");
    }
};

} // namespace tavro::test

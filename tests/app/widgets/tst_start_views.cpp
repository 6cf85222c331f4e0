/*
 * Builds small QML items from strings and reads their properties, without a window. initTestCase()
 * must register the types and provide the theme first, since the items made by create() draw on
 * both. The theme is shared by all the tests, so one that changes it has to set it back.
 */
#include "appearance/appearance.h"
#include "appearance/tavro_theme.h"
#include "screens/tavro_app_state.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

using namespace tavro;

// The shared views on their own, with a theme the test controls.
class TstStartViews : public QObject {
    Q_OBJECT

    QQmlEngine _engine;
    // Declared before the theme that is given a pointer to it, so it is destroyed after the theme.
    Appearance _appearance;
    TavroTheme _theme;

    std::unique_ptr<QQuickItem> create(const QByteArray &qml)
    {
        QQmlComponent component(&_engine);
        component.setData("import QtQuick\nimport Tavro\n" + qml, QUrl("qrc:/test.qml"));
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
        if (!item)
            qWarning() << component.errorString();
        return item;
    }
    // Searches all levels by objectName and gives null when nothing matches.
    static QQuickItem *child(QQuickItem *root, const QString &name) { return root->findChild<QQuickItem *>(name); }

private Q_SLOTS:
    void initTestCase()
    {
        registerTavroQmlTypes(&_engine);
        _theme.setAppearance(&_appearance);
        TavroTheme::provide(&_engine, &_theme);
    }

    void statusPanelShowsSpinnerOrIconAndRetryOnlyWhenAsked()
    {
        // The retry button takes its name from the panel: 'devices' gives "devicesRetry".
        auto idle = create("TavroStatusPanel { objectName: 'devices'; width: 400; height: 400; title: 'x' }");
        QVERIFY(idle);
        QVERIFY(!child(idle.get(), "devicesRetry")->isVisible());
        QVERIFY(!child(idle.get(), "statusSpinner")->isVisible());
        auto busy = create("TavroStatusPanel { objectName: 'devices'; width: 400; height: 400; busy: true; retryable: true }");
        QVERIFY(child(busy.get(), "statusSpinner")->isVisible());
        QVERIFY(!child(busy.get(), "statusIcon")->isVisible());
        QVERIFY(child(busy.get(), "devicesRetry")->isVisible());
    }

    void splashLogoStillWithReducedMotion()
    {
        auto splash = create("TavroSplash { width: 400; height: 400; message: '正在连接…'; key: 'versionSpinner' }");
        QVERIFY(splash);
        QQuickItem *mark = splash->findChild<QQuickItem *>("versionSpinner")->childItems().value(0);
        QVERIFY(mark);
        _theme.setReduceMotion(false);
        // Sets the animation's phase by hand, so the opacity of 0.8 does not depend on timing.
        // With reduced motion the same phase must give 1.0.
        mark->setProperty("phase", 0.5);
        QCOMPARE(mark->opacity(), 0.8);
        _theme.setReduceMotion(true);
        QCOMPARE(mark->opacity(), 1.0);
        _theme.setReduceMotion(false);
        // Screen readers read the tile as a picture named "Tavro".
        QCOMPARE(QQmlProperty(mark, "Accessible.name", qmlContext(mark)).read().toString(), QStringLiteral("Tavro"));
        // Attached properties such as Accessible resolve only with a QML context that knows the
        // type, hence the third argument.
        QCOMPARE(QQmlProperty(mark, "Accessible.role", qmlContext(mark)).read().toInt(), int(QAccessible::Graphic));
    }
};

QTEST_MAIN(TstStartViews)
#include "tst_start_views.moc"

// The full-window image viewer on screen: zoom held to 1..6 by the wheel, the image panned
// within its bounds, closing by tap or button, and the text for an image that cannot be drawn.

#include "appearance/appearance.h"
#include "appearance/tavro_theme.h"
#include "screens/tavro_app_state.h"

#include <QBuffer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tavro;

// Puts the MediaImageViewer QML item into a real window and checks what a user would see and
// cause: zoom and pan from wheel events, the closed signal from clicks, and the text for
// undrawable bytes. The engine, theme and PNG bytes are set up once in initTestCase() and shared,
// while show() builds a fresh window and viewer that cleanup() destroys after each test. State is
// read back through the viewer's QML properties, so show() must come before wheel(), zoom() or
// pan().
class TestMediaImageViewer : public QObject {
    Q_OBJECT

    QQmlEngine _engine;
    Appearance _appearance;
    TavroTheme _theme;
    QByteArray _photo;
    std::unique_ptr<QQuickWindow> _window;
    // Owned here: create() hands the item to the caller, and setParentItem() sets only the visual
    // parent, so cleanup() has to delete it itself.
    QQuickItem *_viewer = nullptr;

    void show(const QByteArray &bytes)
    {
        _window = std::make_unique<QQuickWindow>();
        _window->resize(800, 600);
        QQmlComponent component(&_engine);
        // The viewer has the same 800 × 600 size as the window, so a window position can be used
        // directly as a viewer position.
        component.setData("import QtQuick\nimport Tavro\nMediaImageViewer { width: 800; height: 600 }", QUrl("qrc:/viewer_test.qml"));
        _viewer = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(_viewer, qPrintable(component.errorString()));
        _viewer->setParentItem(_window->contentItem());
        _viewer->setProperty("bytes", bytes);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }
    void wheel(QPoint at, int delta)
    {
        // The delta goes in as the angle delta, where one wheel notch is 120, so 480 is four
        // notches; the pixel delta stays empty. sendEvent() delivers at once, so zoom() can be
        // read right after the call.
        QWheelEvent event(at, _window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(_window.get(), &event);
    }
    double zoom() const { return _viewer->property("zoom").toDouble(); }
    QPointF pan() const { return _viewer->property("pan").toPointF(); }

private Q_SLOTS:
    void initTestCase()
    {
        registerTavroQmlTypes(&_engine);
        _theme.setAppearance(&_appearance);
        TavroTheme::provide(&_engine, &_theme);
        // 400 × 300 has the proportions of the 800 × 600 view, so the fitted image fills it
        // exactly and the pan values below need no allowance for margins.
        QImage image(400, 300, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor::fromHsv((x + y) % 360, 160, 200));
        QBuffer buffer(&_photo);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));
    }
    void cleanup()
    {
        delete _viewer;
        _viewer = nullptr;
        _window.reset();
    }

    void wheelZoomsWithinBoundsAboutThePointer()
    {
        show(_photo);
        QTRY_COMPARE(_viewer->property("broken").toBool(), false);
        // The pan results depend on the fitted size, so no wheel event is sent before it is there.
        QTRY_COMPARE(_viewer->property("fitted").toSizeF(), QSizeF(800, 600));
        for (int i = 0; i < 20; ++i)
            wheel(QPoint(600, 300), 480);
        // The pointer is 200 px right of the centre. At zoom 6 that image point lies 1200 px out,
        // and a pan of -1000 brings it back to 200; the limit is (4800 - 800) / 2 = 2000, so
        // nothing is cut off.
        QCOMPARE(zoom(), 6.0);
        // The point under the pointer stayed there while the image grew.
        QCOMPARE(pan(), QPointF(-1000, 0));
        if (qEnvironmentVariableIsSet("TAVRO_SHOT_DIR"))
            _window->grabWindow().save(qEnvironmentVariable("TAVRO_SHOT_DIR") + "/image_viewer_zoomed.png");
        // Zooming out happens about another point on purpose: at zoom 1 nothing overhangs the
        // view, so the pan must be zero wherever the pointer was.
        for (int i = 0; i < 40; ++i)
            wheel(QPoint(100, 100), -480);
        QCOMPARE(zoom(), 1.0);
        QCOMPARE(pan(), QPointF(0, 0));
        if (qEnvironmentVariableIsSet("TAVRO_SHOT_DIR"))
            _window->grabWindow().save(qEnvironmentVariable("TAVRO_SHOT_DIR") + "/image_viewer.png");
    }

    void tapOrCloseButtonCloses()
    {
        show(_photo);
        // The signal is named as a string because the viewer is held as a plain QQuickItem, which
        // has no closed member in C++.
        QSignalSpy closed(_viewer, SIGNAL(closed()));
        QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
        QTRY_COMPARE(closed.size(), 1);
        auto *close = _viewer->findChild<QQuickItem *>("image-viewer-close");
        QVERIFY(close);
        const QPointF centre = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
        QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QTRY_COMPARE(closed.size(), 2);
    }

    void brokenImageSaysSo()
    {
        show(QByteArray("\x89PNG not really"));
        QTRY_VERIFY(_viewer->property("broken").toBool());
        bool shown = false;
        // The text may exist while hidden, so visibility counts too. A child without a text
        // property yields an empty string and does not match.
        for (QQuickItem *item : _viewer->childItems())
            shown |= item->isVisible() && item->property("text").toString() == QStringLiteral("图片数据已损坏，无法预览");
        QVERIFY(shown);
        if (qEnvironmentVariableIsSet("TAVRO_SHOT_DIR"))
            _window->grabWindow().save(qEnvironmentVariable("TAVRO_SHOT_DIR") + "/image_viewer_broken.png");
    }
};

QTEST_MAIN(TestMediaImageViewer)
#include "tst_media_image_viewer.moc"

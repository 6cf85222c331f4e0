/*
 * Starts real ViewControllers on small fixture libraries in place of the application library and
 * checks both sides of the start. The host's side is read from the engine and view. The
 * application's side comes from the context that the fixture library keeps and exports. Other
 * tests cover failed starts, frame callbacks, and how window messages turn into lifecycle states.
 * The last two kinds depend on sequence, as a later step builds on the state an earlier one left.
 */
#include <fenra/method_channel.h>
#include <fenra/view_controller.h>

#include <QLibrary>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace fenra;

namespace {

// Looks up the getter in the same library file that the controller loads, so it sees the context
// stored by the last successful start. Gives null when the library or the symbol cannot be found.
// The engine and window the context points to belong to the controller, so it is of use only while
// that lives.
const AppContext *fixtureContext()
{
    using Getter = const AppContext *(*)();
    auto get = reinterpret_cast<Getter>(
        QLibrary::resolve(QStringLiteral(FIXTURE_DATA "/app.so"), "fixture_context"));
    return get ? get() : nullptr;
}

} // namespace

class ViewControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void projectLayout();
    void refusesToStart_data();
    void refusesToStart();
    void runsTheEntryWithTheContext();
    void nextFrameCallbackRunsOnce();
    void lifecycleFollowsTheWindow();
    void dpiFallsBackToTheScreen();
};

void ViewControllerTest::projectLayout()
{
    // A relative path is resolved against the folder of the executable, not the working directory.
    Project relative(QStringLiteral("data"));
    QCOMPARE(relative.dataPath(), QCoreApplication::applicationDirPath() + "/data");
    // The trailing slash must not show up as a double slash in the derived paths.
    Project project(QStringLiteral("/opt/tavro/data/"));
    QCOMPARE(project.appLibraryPath(), QStringLiteral("/opt/tavro/data/app.so"));
    QCOMPARE(project.icuDataPath(), QStringLiteral("/opt/tavro/data/icudtl.dat"));
    QCOMPARE(project.assetsPath(), QStringLiteral("/opt/tavro/data/assets"));
}

void ViewControllerTest::refusesToStart_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("arguments");
    // Each row gets one stage further: no library to load, a library without the entry, and an
    // entry that returns a non-zero code.
    QTest::newRow("no library") << QStringLiteral("/nonexistent/tavro-data") << QStringList();
    QTest::newRow("no entry") << QStringLiteral(NO_ENTRY_DATA) << QStringList();
    QTest::newRow("entry fails") << QStringLiteral(FIXTURE_DATA) << QStringList{"--fail"};
}

void ViewControllerTest::refusesToStart()
{
    QFETCH(QString, data);
    QFETCH(QStringList, arguments);
    Project project(data);
    project.setEntrypointArguments(arguments);
    ViewController controller(1280, 720, project);
    // The constructor reports a failed start by leaving both engine and view null, so callers have
    // to check before use.
    QVERIFY(!controller.engine());
    QVERIFY(!controller.view());
    controller.forceRedraw(); // harmless without a view
}

void ViewControllerTest::runsTheEntryWithTheContext()
{
    Project project(QStringLiteral(FIXTURE_DATA));
    project.setEntrypointArguments({"a", "b"});
    ViewController controller(640, 480, project);
    QVERIFY(controller.engine() && controller.view());

    const AppContext *context = fixtureContext();
    QVERIFY(context);
    QCOMPARE(context->arguments, (QStringList{"a", "b"}));
    QCOMPARE(context->engine, controller.engine()->qmlEngine());
    QCOMPARE(context->lifecycle, controller.engine()->lifecycle());
    QQuickWindow *window = controller.view()->window();
    QCOMPARE(context->rootItem, window->contentItem());
    QVERIFY(window->contentItem()->findChild<QQuickItem *>("fixtureRoot"));
    // The cast to QWindow comes first because a void pointer keeps no type: the address of the
    // QWindow base is what nativeWindow() is held to.
    QCOMPARE(controller.view()->nativeWindow(), static_cast<void *>(static_cast<QWindow *>(window)));
    QCOMPARE(window->size(), QSize(640, 480));

    // The host's end reaches what the application installed.
    MethodChannel channel(controller.engine()->messenger(), QStringLiteral("fixture.echo"));
    std::optional<MethodReply> reply;
    channel.invokeMethod("ping", 42, [&](const MethodReply &r) { reply = r; });
    // The reply is not there yet when invokeMethod returns, so the event loop has to run until it
    // arrives.
    QTRY_VERIFY(reply);
    QCOMPARE(reply->value(), EncodableValue(42));

    // Registrars are per name and keep their plug-ins with the engine.
    PluginRegistrar *registrar = controller.engine()->registrarForPlugin("P");
    QCOMPARE(controller.engine()->registrarForPlugin("P"), registrar);
    QCOMPARE(registrar->messenger(), controller.engine()->messenger());
}

void ViewControllerTest::nextFrameCallbackRunsOnce()
{
    ViewController controller(320, 200, Project(QStringLiteral(FIXTURE_DATA)));
    QVERIFY(controller.view());
    int first = 0;
    int second = 0;
    controller.engine()->setNextFrameCallback([&] { ++first; });
    // A newer callback replaces one that is still waiting.
    controller.engine()->setNextFrameCallback([&] { ++second; });
    // The window has not been shown yet, and the callback must run all the same.
    controller.forceRedraw();
    QTRY_COMPARE(second, 1);
    // The replaced callback is dropped for good, not run late.
    QCOMPARE(first, 0);

    // Once shown, the next swapped frame runs it, and only once.
    QQuickWindow *window = controller.view()->window();
    window->show();
    // A window that is not exposed may never swap a frame, and the next steps wait for one.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    controller.engine()->setNextFrameCallback([&] { ++first; });
    controller.forceRedraw();
    QTRY_COMPARE(first, 1);
    // Created after the callback has run, so it counts only later frames. Once one of them is
    // seen, an unchanged `first` proves that the callback was not run again.
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    controller.forceRedraw();
    QTRY_VERIFY(frames.count() > 0);
    QCOMPARE(first, 1);
}

void ViewControllerTest::lifecycleFollowsTheWindow()
{
    ViewController controller(320, 200, Project(QStringLiteral(FIXTURE_DATA)));
    Engine *engine = controller.engine();
    QVERIFY(engine);
    struct Step {
        unsigned message;
        quintptr wparam;
        AppLifecycleState expected;
    };
    // The order matters, because the state carries over: the same activation message gives Resumed
    // in the second step but Hidden in the fourth, after minimising.
    const Step steps[] = {
        {0x0006, 0, AppLifecycleState::Inactive},  // WM_ACTIVATE, WA_INACTIVE
        {0x0006, 1, AppLifecycleState::Resumed},   // WA_ACTIVE
        {0x0005, 1, AppLifecycleState::Hidden},    // WM_SIZE, SIZE_MINIMIZED
        {0x0006, 1, AppLifecycleState::Hidden},    // activation does not wake a hidden app
        {0x0005, 0, AppLifecycleState::Resumed},   // SIZE_RESTORED
        {0x0002, 0, AppLifecycleState::Detached},  // WM_DESTROY
    };
    for (const Step &step : steps) {
        // The engine only observes these messages. An empty result leaves the window procedure
        // free to handle them itself.
        QVERIFY(!engine->handleTopLevelWindowProc(nullptr, step.message, step.wparam, 0));
        QCOMPARE(engine->lifecycle()->state(), step.expected);
    }
}

void ViewControllerTest::dpiFallsBackToTheScreen()
{
    // No GetDpiForMonitor in this process: the screen answers, anything else is 96.
    QScreen *screen = QGuiApplication::primaryScreen();
    // The ratio scales the base of 96 and the result is rounded to a whole number: a ratio of 1.25
    // gives 120.
    QCOMPARE(dpiForMonitor(screen), unsigned(qRound(96 * screen->devicePixelRatio())));
    // Any address that belongs to no screen will do.
    int notAScreen = 0;
    QCOMPARE(dpiForMonitor(&notAScreen), 96u);
}

// Windows and screens need a GUI application object, so the guiless main of the codec tests would
// not be enough.
QTEST_MAIN(ViewControllerTest)
#include "tst_view_controller.moc"

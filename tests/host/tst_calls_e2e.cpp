// A call between the real tavro_client (brian, on a virtual X server of its own) and a client
// of the same chat service in this process (alice), through the development server's chat
// service, with GStreamer test pictures and tone over 127.0.0.1 only. The program answers on
// its incoming call screen, the pictures flow both ways, and a hang-up on either side (the
// program's call screen, the banner of its minimised call, the caller) ends the
// call on both. The program is driven as a user would: its window is read as pixels and its
// controls are clicked where they are drawn.

#include "auth/auth_controller.h"
#include "auth/session_store.h"
#include "api/http_factory.h"
#include "demo_seed.h"
#include "fake_chat_store.h"
#include "fake_server.h"
#include "file_helpers.h"
#include "social/social_controller.h"
#include "test_helpers.h"
#include "xvfb_display.h"

#include <webrtc/gst/gst_platform.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// The red of the hang-up controls and the green of the answer control.
const QColor kHangUpRed(0xe5, 0x48, 0x4d);
const QColor kAnswerGreen(0x1f, 0xa8, 0x55);

bool near(QColor a, QColor b, int tolerance = 10)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// The bounding box of the pixels of `colour` inside `area`; empty when there are fewer than
// `least` of them.
QRect colourBox(const QImage &image, QColor colour, QRect area, int least = 200, int tolerance = 10)
{
    area &= image.rect();
    QRect box;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (near(image.pixelColor(x, y), colour, tolerance)) {
                box |= QRect(x, y, 1, 1);
                ++count;
            }
        }
    }
    return count >= least ? box : QRect();
}

} // namespace

class CallsEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void programAnswersAndBothSidesHangUp();

private:
    int probe(const QStringList &arguments);
    QImage shot();
    bool waitForColour(QColor colour, QRect *box, int limitMs = 20'000, QRect area = {}, int tolerance = 10);

    XvfbDisplay _x;
    QTemporaryDir _home;
    QString _pid;
};

void CallsEndToEndTest::initTestCase()
{
    QVERIFY(_home.isValid());
    usePrivateHome(_home.path() + "/alice");
    QVERIFY2(_x.start(300, 400), "no X display: Xvfb is missing (run scripts/setup) or every number is taken");
}

int CallsEndToEndTest::probe(const QStringList &arguments)
{
    return _x.probe(QStringLiteral(X11_PROBE), arguments);
}

QImage CallsEndToEndTest::shot()
{
    const QString file = _home.filePath("shot.ppm");
    QFile::remove(file);
    if (probe({"shot", _pid, file}) != 0)
        return {};
    return QImage(file);
}

// Waits until the program's window shows enough pixels of `colour` (in `area` when given).
bool CallsEndToEndTest::waitForColour(QColor colour, QRect *box, int limitMs, QRect area, int tolerance)
{
    return QTest::qWaitFor([&] {
        const QImage image = shot();
        *box = colourBox(image, colour, area.isNull() ? image.rect() : area, 200, tolerance);
        return !box->isEmpty();
    }, limitMs);
}

void CallsEndToEndTest::programAnswersAndBothSidesHangUp()
{
    QVERIFY(QFile::exists(QStringLiteral(TAVRO_CLIENT)));
    FakeServer server;
    server.route("GET", "/app/version", [](const RecordedRequest &) {
        return FakeReply::json(200, QJsonObject{{"update_required", false}});
    });
    ChatStoreOptions options;
    options.fixedTokens = false;
    FakeChatStore store(server, options);
    seedDemo(store);
    const DemoAccount alice = demoAccounts().at(0);
    const DemoAccount brian = demoAccounts().at(1);

    // brian: the real program, with test media on 127.0.0.1, signed in from the keyboard.
    QTemporaryDir profile;
    QProcess client;
    QProcessEnvironment env = tavro::test::programEnvironment();
    env.insert("TAVRO_TEST_API_BASE", server.apiBase());
    env.insert("TAVRO_TEST_MEDIA", "loopback");
    env.insert("DISPLAY", _x.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("LOCALAPPDATA", profile.path());
    env.insert("HOME", profile.path());
    env.insert("XDG_CONFIG_HOME", profile.filePath("config"));
    env.insert("TAVRO_STATUS_FILE", profile.filePath("acceptance-status.txt"));
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QStringLiteral(TAVRO_CLIENT), {});
    QVERIFY(client.waitForStarted());
    _pid = QString::number(client.processId());
    QCOMPARE(probe({"mapped", _pid, "20000"}), 0);
    const QString status = profile.filePath("acceptance-status.txt");
    QVERIFY(QTest::qWaitFor([&] { return readFile(status).contains("status=signed_out"); }, 15'000));
    QCOMPARE(probe({"type", _pid, QStringLiteral("\\t%1\\t%2\\t ").arg(brian.publicId, brian.password)}), 0);
    QVERIFY(QTest::qWaitFor([&] { return readFile(status).contains("status=ready"); }, 15'000));
    QVERIFY(QTest::qWaitFor([&] { return !server.requestsTo("/ws/ticket").isEmpty(); }, 15'000));

    // alice: a session in this process on the system clock, with its own test media.
    webrtc::GstPlatformOptions media;
    media.testSources = true;
    media.localAddresses = {QStringLiteral("127.0.0.1")};
    media.playAudio = false;
    media.width = 320;
    media.height = 240;
    media.fps = 15;
    const std::unique_ptr<webrtc::MediaPlatform> platform = webrtc::createGstPlatform(media);
    CallEngine engine(platform.get());
    AuthController auth(AuthController::Dependencies{server.apiBase(), createHttpClient()});
    QVERIFY(QCoro::waitFor(auth.login(alice.publicId, alice.password)));
    SocialController::Dependencies deps;
    deps.draftsFolder = _home.filePath("alice/drafts");
    deps.tempDir = _home.filePath("alice");
    deps.callEngine = &engine;
    auto social = std::make_unique<SocialController>(auth, nullptr, std::move(deps));
    const CallState &call = *social->call();
    QCoro::waitFor(social->openConversation("demo", brian.publicId));
    const QString shots = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");

    // Who ends each call: the program on its call screen, alice, the program on the banner of
    // the minimised call.
    enum class Ending { ProgramScreen, Caller, ProgramBanner };
    for (const Ending ending : {Ending::ProgramScreen, Ending::Caller, Ending::ProgramBanner}) {
        // alice calls; the program shows its incoming screen and answers on the green button.
        const bool video = ending == Ending::ProgramScreen;
        const bool programHangsUp = ending != Ending::Caller;
        QCoro::waitFor(social->startCall(video));
        QVERIFY2(call.held(), qPrintable(call.callStatusText()));
        const QString callId = call.callId();
        QRect accept;
        QVERIFY2(waitForColour(kAnswerGreen, &accept), "no incoming call screen");
        if (!shots.isEmpty())
            shot().save(QStringLiteral("%1/e2e-call-incoming-%2.png").arg(shots, video ? "video" : "voice"));
        QCOMPARE(probe({"click", _pid, QString::number(accept.center().x()), QString::number(accept.center().y())}), 0);

        // Media both ways: alice hears (and for video sees) the program's test source, and the
        // program shows alice's pictures large, outside the picture-in-picture box.
        QVERIFY2(QTest::qWaitFor([&] { return call.remoteMediaConnected(); }, 20'000), qPrintable(call.callStatusText()));
        const QImage window = shot();
        QVERIFY(!window.isNull());
        if (video) {
            QVERIFY(QTest::qWaitFor([&] { return call.remoteVideoFlowing(); }, 20'000));
            // The stage lies between the 84 px header and the 196 px control bar; the box sits
            // 16 px from its right edge.
            const QRect largeVideo(0, 100, window.width() - 160, window.height() - 84 - 196 - 32);
            QRect bars; // the yellow bar of the test picture, at full strength
            const bool shown = waitForColour(QColor(255, 255, 0), &bars, 20'000, largeVideo, 40);
            if (!shown && !shots.isEmpty())
                shot().save(shots + "/e2e-call-no-pictures.png");
            QVERIFY2(shown, "no remote pictures on the stage");
        }
        if (!shots.isEmpty())
            shot().save(QStringLiteral("%1/e2e-call-%2.png").arg(shots, video ? "video" : "voice"));

        if (ending == Ending::ProgramBanner) {
            // The minimise button sits 12 px from the top left corner, 44 px wide: the call
            // screen goes and the banner's red dot stands for the call.
            QCOMPARE(probe({"click", _pid, "34", "34"}), 0);
            QRect dot;
            QVERIFY2(QTest::qWaitFor([&] {
                const QImage image = shot();
                dot = colourBox(image, kHangUpRed, image.rect());
                return !dot.isEmpty() && dot.width() < 60 && dot.height() < 60;
            }, 20'000), "no banner in place of the call screen");
            if (!shots.isEmpty())
                shot().save(shots + "/e2e-call-minimized.png");
        }
        if (programHangsUp) {
            // The red end control of the program ends the call here too.
            QRect end;
            QVERIFY(waitForColour(kHangUpRed, &end));
            QCOMPARE(probe({"click", _pid, QString::number(end.center().x()), QString::number(end.center().y())}), 0);
            QVERIFY2(QTest::qWaitFor([&] { return !call.held(); }, 20'000), "the call went on here");
            QCOMPARE(call.callStatusText(), QStringLiteral("通话已结束"));
            const auto hangups = server.requestsTo("/calls/" + callId + "/hangup");
            QCOMPARE(hangups.size(), 1);
            QCOMPARE(hangups.first().json()["reason"].toString(), QStringLiteral("ended"));
        } else {
            QCoro::waitFor(social->hangupCall());
            QVERIFY(!call.held());
        }
        // The program's call screen goes: nothing red or green is left in its window.
        QVERIFY2(QTest::qWaitFor([&] {
            const QImage image = shot();
            return colourBox(image, kHangUpRed, image.rect()).isEmpty()
                && colourBox(image, kAnswerGreen, image.rect()).isEmpty();
        }, 20'000), "the program's call screen stayed");
        // ... and it stops reading the ended call's signals.
        const qsizetype pulls = server.requestsTo("/calls/" + callId + "/signals").size();
        QTest::qWait(1500);
        QCOMPARE(server.requestsTo("/calls/" + callId + "/signals").size(), pulls);
    }

    social.reset(); // before the engine it drives
    QCOMPARE(probe({"close", _pid}), 0);
    QVERIFY(client.waitForFinished(15'000));
    QCOMPARE(client.exitCode(), 0);
}

QTEST_GUILESS_MAIN(CallsEndToEndTest)
#include "tst_calls_e2e.moc"

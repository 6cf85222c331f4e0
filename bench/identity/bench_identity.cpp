// The chat list of the messages hub (900 px window, software renderer) with 2,000
// conversations, each with an avatar from 400 distinct 256 × 256 PNG pictures:
//  - flick: the list scrolled from top to bottom 24 px per frame (1,440 px/s at 60 Hz), each
//    frame rendered and timed; then once more, when every picture is already decoded;
//  - decodes: how many pictures the shared avatar cache decoded, against the distinct ones.
#include "social_fixture.h"
#include "appearance/appearance.h"
#include "appearance/tavro_theme.h"
#include "identity/avatar_images.h"
#include "screens/tavro_app_state.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>

using namespace tavro;
using namespace tavro::test;

namespace {

// Microseconds since the Unix epoch, the time of the newest conversation.
const qint64 kBase = 1'700'000'000'000'000;
const int kCount = 2000;
// With 2,000 rows each picture serves five of them, 400 rows apart: rows 0, 400, 800, 1,200 and
// 1,600 share the first.
const int kDistinct = 400;

// A 256 × 256 picture with a gradient and a few shapes: about what a photo avatar costs to
// decode.
QString avatar(int n)
{
    // The picture is kept without an alpha channel.
    QImage image(256, 256, QImage::Format_RGB888);
    QPainter p(&image);
    QLinearGradient g(0, 0, 256, 256);
    // The hues repeat after 360 pictures, so 0 and 360 get the same gradient; the shapes have to
    // tell them apart.
    g.setColorAt(0, QColor::fromHsv((n * 37) % 360, 160, 230));
    g.setColorAt(1, QColor::fromHsv((n * 71 + 120) % 360, 200, 120));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor::fromHsv((n * 13) % 360, 90, 250));
    p.drawEllipse(QPointF(128, 110), 60 + n % 20, 60);
    // The width tells apart pictures within a block of 200 and the height tells the two blocks
    // apart: number 5 gets 41 × 20, number 205 gets 41 × 30. This holds up to 400 pictures, and
    // the decode check at the end needs them distinct.
    p.drawRect(60, 180, 36 + n % 200, 20 + n / 200 * 10); // no two pictures alike
    // The painter has to let go of the image before it is saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Base64 lets the PNG travel as text in the conversation's JSON.
    return QString::fromLatin1(bytes.toBase64());
}

// Builds the list with the pictures handed out in turn. `avatars` must hold at least kDistinct
// entries, since the index runs up to 399.
QList<ConversationSummary> conversations(const QStringList &avatars, const Clock &clock)
{
    QList<ConversationSummary> out;
    out.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        const QString id = QStringLiteral("c-%1").arg(i, 5, 10, QLatin1Char('0'));
        // Each row is one minute older than the one before it, so the list is made newest first.
        const QString when = Instant::fromMicros(kBase - qint64(i) * 60'000'000).toIso8601();
        out.append(ConversationSummary::fromMap(
            QJsonObject{{"id", id},
                        {"kind", "direct"},
                        {"title", QStringLiteral("联系人 %1").arg(i)},
                        {"unread", i % 7},
                        {"last_at", when},
                        {"peer", QJsonObject{{"public_id", QStringLiteral("user%1").arg(i)},
                                             {"avatar_png", avatars.at(i % kDistinct)},
                                             {"official", i % 50 == 0}}},
                        {"last_message", QJsonObject{{"id", "m-" + id}, {"body", QStringLiteral("第 %1 条消息").arg(i)},
                                                     {"created_at", when}}}},
            &clock));
    }
    return ConversationSummary::normalized(std::move(out));
}

struct Stats {
    double median, p95, max;
    int over;
};

// Works on a sorted copy, so the caller's frames keep their scroll order. For 6,000 frames the
// median is at index 3,000 and the 95th percentile at 5,700; the upper bound on the index keeps it
// inside the list. An empty list is not allowed.
Stats stats(QList<double> ms, double budget)
{
    std::sort(ms.begin(), ms.end());
    const int over = int(std::count_if(ms.begin(), ms.end(), [budget](double v) { return v > budget; }));
    return {ms.at(ms.size() / 2), ms.at(std::min<qsizetype>(ms.size() - 1, ms.size() * 95 / 100)), ms.last(), over};
}

// Scrolls the whole list once and returns the time of each frame in milliseconds. It starts by
// going back to the top, so a second call covers the same offsets as the first and the two can be
// compared.
QList<double> flick(QQuickWindow &window, QQuickItem *list)
{
    list->setProperty("contentY", 0);
    // This frame is drawn but not timed, which keeps the long jump from the end of an earlier pass
    // out of the results.
    window.grabWindow();
    const double end = list->property("contentHeight").toDouble() - list->height();
    QList<double> frames;
    QElapsedTimer timer;
    // Steps are whole, so the last one may stop less than 24 px short of the end: an end of 100
    // gives 0, 24, 48, 72 and 96.
    for (double y = 0; y <= end; y += 24) {
        // The span covers moving the view, the events that follow and the rendering, so whatever a
        // new row costs on this thread shows up in its frame.
        timer.start();
        list->setProperty("contentY", y);
        QCoreApplication::processEvents();
        window.grabWindow();
        frames.append(double(timer.nsecsElapsed()) / 1e6);
    }
    return frames;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object is made, since Qt reads the platform name at that point.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);

    SocialFixture f;
    Appearance appearance;
    TavroTheme theme;
    theme.setAppearance(&appearance);
    theme.setReduceMotion(true);
    QQmlEngine engine;
    // Registration comes before the component is loaded, because its text imports Tavro.
    registerTavroQmlTypes(&engine);
    TavroTheme::provide(&engine, &theme);

    // The pictures are drawn and encoded here, before any timing starts.
    QStringList avatars;
    for (int i = 0; i < kDistinct; ++i)
        avatars.append(avatar(i));
    ChatLists *lists = f.social->lists();
    lists->setListsLoaded(true);
    lists->setConversations(conversations(avatars, f.clock));
    lists->flush();

    QQuickWindow window;
    window.resize(900, 720);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tavro\nMessagesHub { anchors.fill: parent }", QUrl("qrc:/bench.qml"));
    // Begins creation without completing it, so that the social object and the visual parent are
    // set before the bindings finish. `anchors.fill: parent` needs that parent to size the hub.
    std::unique_ptr<QQuickItem> hub(qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext())));
    if (!hub) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    hub->setProperty("social", QVariant::fromValue(f.social.get()));
    hub->setParentItem(window.contentItem());
    component.completeCreate();
    window.show();
    QCoreApplication::processEvents();
    // Lays out and draws the hub once before the list is looked up and scrolled.
    window.grabWindow();
    auto *list = hub->findChild<QQuickItem *>("conversationList");

    // The order matters: the first pass meets pictures not yet shown, the second passes over the
    // same rows again. The decode count is read after each, so a rise between the two readings
    // belongs to the second pass.
    const Stats first = stats(flick(window, list), 16.7);
    const int decodedFirst = AvatarImages::of(&engine)->decodeCount();
    const Stats again = stats(flick(window, list), 16.7);
    const int decodedAgain = AvatarImages::of(&engine)->decodeCount();
    std::printf("first flick through 2,000 rows with avatars: median %.2f ms, p95 %.2f, max %.2f, over 16.7 ms: %d\n",
                first.median, first.p95, first.max, first.over);
    std::printf("second flick: median %.2f ms, p95 %.2f, max %.2f, over 16.7 ms: %d\n", again.median, again.p95,
                again.max, again.over);
    std::printf("pictures decoded: %d after the first flick, %d after the second (%d distinct)\n", decodedFirst,
                decodedAgain, kDistinct);
    // Destroys the hub while the window, engine and theme are still there.
    hub.reset();
    // The run succeeds only with exactly 400 decodes after both passes. A higher count means some
    // picture was decoded again, a lower one that some were never decoded. The frame times are
    // printed but do not affect the exit status.
    return decodedAgain == kDistinct ? 0 : 1;
}

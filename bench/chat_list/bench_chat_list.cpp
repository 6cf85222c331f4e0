// The chat list of the messages hub (900 px window, software renderer) with 2,000
// conversations:
//  - reload: a full list whose newest entry changed applied while the list is scrolled to its
//    middle: the keyed update of the model and the view's own bookkeeping on the UI thread,
//    then the frame that shows it; the model must never reset and the place must hold;
//  - flick: the list scrolled from top to bottom 24 px per frame (1,440 px/s at 60 Hz), each
//    frame rendered and timed.
#include "social_fixture.h"
#include "appearance/appearance.h"
#include "appearance/tavro_theme.h"
#include "screens/tavro_app_state.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>

using namespace tavro;
using namespace tavro::test;

namespace {

// Microseconds since the Unix epoch, as Instant::fromMicros takes them.
const qint64 kBase = 1'700'000'000'000'000;
const int kCount = 2000;

// Builds the full list from scratch with one conversation, number `bump`, made the newest. With -1
// no index matches and the list is the plain one. As nothing carries over between calls, the row
// raised in one round has its old time again in the next.
QList<ConversationSummary> conversations(int bump, const Clock &clock)
{
    QList<ConversationSummary> out;
    out.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        const QString id = QStringLiteral("c-%1").arg(i, 5, 10, QLatin1Char('0'));
        // Row i is i minutes older than the base: row 3 lies 180,000,000 µs back. The bumped row
        // lies 10,000 s ahead of the base, so it is newer than the others whatever its index.
        const qint64 at = i == bump ? kBase + 10'000'000'000 + bump : kBase - qint64(i) * 60'000'000;
        const QString when = Instant::fromMicros(at).toIso8601();
        out.append(ConversationSummary::fromMap(
            QJsonObject{{"id", id},
                        {"kind", i % 10 == 0 ? "group" : "direct"},
                        {"title", QStringLiteral("联系人 %1").arg(i)},
                        {"unread", i == bump ? 1 : i % 7},
                        {"last_at", when},
                        {"peer", QJsonObject{{"public_id", QStringLiteral("user%1").arg(i)}}},
                        {"preferences", QJsonObject{{"is_pinned", i < 3}, {"notifications_muted", i % 5 == 0},
                                                    {"updated_at", Instant::fromMicros(kBase).toIso8601()}}},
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

// Sorts its own copy and picks by position: for 41 values the median is at index 20 and the 95th
// percentile at 41 × 95 / 100 = 38. `over` counts values strictly above the budget. The list must
// hold at least one value.
Stats stats(QList<double> ms, double budget)
{
    std::sort(ms.begin(), ms.end());
    const int over = int(std::count_if(ms.begin(), ms.end(), [budget](double v) { return v > budget; }));
    return {ms.at(ms.size() / 2), ms.at(std::min<qsizetype>(ms.size() - 1, ms.size() * 95 / 100)), ms.last(), over};
}

// Names the row at the top of the view. itemAt works in content coordinates, so the scroll offset
// is added, and the 10 px step inside the row's edge. The result is empty when no item lies there.
QString topRow(QQuickItem *list)
{
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(list, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(qreal, 10),
                              Q_ARG(qreal, list->property("contentY").toReal() + 10));
    return item ? item->objectName() : QString();
}

// Reads the timer without restarting it, so the caller starts it before each span.
double elapsedMs(QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Both variables must be set before the application object and the first window exist, because
    // Qt chooses its platform plugin and scene graph backend then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);

    SocialFixture f;
    Appearance appearance;
    TavroTheme theme;
    theme.setAppearance(&appearance);
    theme.setReduceMotion(true);
    QQmlEngine engine;
    // The QML below imports Tavro, so its types are registered and the theme provided before the
    // component is made.
    registerTavroQmlTypes(&engine);
    TavroTheme::provide(&engine, &theme);

    ChatLists *lists = f.social->lists();
    lists->setListsLoaded(true);
    lists->setConversations(conversations(-1, f.clock));
    lists->flush();

    QQuickWindow window;
    window.resize(900, 720);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tavro\nMessagesHub { anchors.fill: parent }", QUrl("qrc:/bench.qml"));
    // Creation is split in two so that the social object and the parent item are in place before
    // completeCreate finishes the bindings. The unique_ptr keeps ownership, as setParentItem sets
    // only the visual parent.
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
    // Grabbing renders a frame at once, so the hub has been laid out and drawn before anything is
    // measured.
    window.grabWindow();
    auto *list = hub->findChild<QQuickItem *>("conversationList");
    const double rowHeight = 72;

    // Reload while scrolled.
    list->setProperty("contentY", rowHeight * kCount / 2);
    QCoreApplication::processEvents();
    window.grabWindow();
    QSignalSpy resets(lists->chatList(), &QAbstractItemModel::modelReset);
    QList<double> apply, frame;
    QElapsedTimer timer;
    // An odd number of rounds gives the median a true middle value.
    for (int round = 0; round < 41; ++round) {
        const auto next = conversations(1500 + round, f.clock); // below the fold; parsed off the measured path
        const QString before = topRow(list);
        timer.start();
        lists->setConversations(next);
        // The flush and the event processing are inside the timed span, so work put off by
        // setConversations counts as part of applying the list. Drawing is timed on its own
        // afterwards.
        lists->flush();
        QCoreApplication::processEvents();
        apply.append(elapsedMs(timer));
        timer.start();
        window.grabWindow();
        frame.append(elapsedMs(timer));
        const QString after = topRow(list);
        if (after != before) { // the moved row left from below the fold and arrived above it
            std::fprintf(stderr, "the view moved: %s -> %s\n", qPrintable(before), qPrintable(after));
            return 1;
        }
    }
    // The second budget, 16.7 ms, is one frame at 60 Hz.
    const Stats a = stats(apply, 4.0), r = stats(frame, 16.7);
    std::printf("reload while scrolled (2,000 rows, %d resets): apply median %.2f ms, p95 %.2f, max %.2f; "
                "next frame median %.2f ms\n",
                int(resets.count()), a.median, a.p95, a.max, r.median);

    // Flick from top to bottom.
    list->setProperty("contentY", 0);
    // Draws the jump back to the top untimed, so that the first measured frame does not pay for
    // it.
    window.grabWindow();
    // The largest scroll offset: beyond it the view would run past the last row.
    const double end = list->property("contentHeight").toDouble() - list->height();
    QList<double> frames;
    // With 72 px rows, three steps bring in one new row.
    for (double y = 0; y <= end; y += 24) {
        timer.start();
        list->setProperty("contentY", y);
        QCoreApplication::processEvents();
        window.grabWindow();
        frames.append(elapsedMs(timer));
    }
    const Stats s = stats(frames, 16.7);
    std::printf("flick through 2,000 rows (%d frames): median %.2f ms, p95 %.2f, max %.2f, over 16.7 ms: %d\n",
                int(frames.size()), s.median, s.p95, s.max, s.over);
    // The QML tree goes first, while the engine, the theme and the social object it uses still
    // exist.
    hub.reset();
    return 0;
}

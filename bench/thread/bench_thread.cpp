// The conversation thread with 10,000 messages:
//  - model: a page of 30 older messages put in front, one new message at the end and a local
//    copy replaced by the server's, each applied to a model already holding the thread (the
//    keyed difference and its announcements, no view);
//  - memory: what the message list and the model hold per 1,000 messages (heap in use);
//  - view (900 px window, software renderer): opening the thread (a new page and its first
//    frame), pages of older messages applied while scrolled, then a flick from
//    the bottom to the top 24 px per frame, each frame rendered and timed.
#include "social_fixture.h"
#include "appearance/appearance.h"
#include "appearance/tavro_theme.h"
#include "screens/tavro_app_state.h"
#include "thread/message_list_model.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <malloc.h>

using namespace tavro;
using namespace tavro::test;

namespace {

const qint64 kBase = 1'700'000'000'000'000;
const int kCount = 10'000;

ChatMessage messageAt(qint64 seq)
{
    const QString id = QStringLiteral("m%1").arg(seq, 6, 10, QLatin1Char('0'));
    return ChatMessage::fromMap(QJsonObject{
        {"id", id},
        {"seq", seq},
        {"conversation_id", "c1"},
        {"sender_id", seq % 3 == 0 ? "u1" : "peer"},
        {"client_request_id", QStringLiteral("0b7c6a52-1f7e-4c1b-9d7a-%1").arg(seq, 12, 10, QLatin1Char('0'))},
        {"body", QStringLiteral("第 %1 条消息：周末的徒步路线定好了吗？").arg(seq)},
        {"created_at", Instant::fromMicros(kBase + seq * 45'000'000).toIso8601()},
        {"read_count", 2}});
}

QList<ChatMessage> messagesOf(qint64 first, qint64 last)
{
    QList<ChatMessage> out;
    out.reserve(last - first + 1);
    for (qint64 seq = first; seq <= last; ++seq)
        out.append(messageAt(seq));
    return out;
}

struct Stats {
    double median, max;
};

Stats stats(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.at(ms.size() / 2), ms.last()};
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Bytes of the heap in use.
qint64 heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

// Times `change` applied to a model that holds `from`, over a number of rounds.
template <class Change>
Stats timeApply(const QList<ChatMessage> &from, const QList<ChatMessage> &to, Change &&check)
{
    QList<double> ms;
    for (int round = 0; round < 40; ++round) {
        MessageListModel model;
        model.apply(from);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QElapsedTimer timer;
        timer.start();
        model.apply(to);
        ms.append(elapsedMs(timer));
        check(model);
        if (!resets.isEmpty())
            std::fprintf(stderr, "the model reset\n");
    }
    return stats(ms);
}

void modelFigures()
{
    const QList<ChatMessage> held = messagesOf(31, 30 + kCount);
    QList<ChatMessage> paged = messagesOf(1, 30);
    paged.append(held);
    const Stats prepend = timeApply(held, paged, [](const MessageListModel &m) { Q_ASSERT(m.rowCount() == kCount + 30); });
    QList<ChatMessage> appended = held;
    appended.append(messageAt(31 + kCount));
    const Stats append = timeApply(held, appended, [](const MessageListModel &m) { Q_ASSERT(m.rowCount() == kCount + 1); });
    QList<ChatMessage> sending = held;
    sending.append(ChatMessage::pending("到了吗？", "r-1", "c1", "u1", Instant::fromMicros(kBase)));
    QList<ChatMessage> delivered = held;
    delivered.append(ChatMessage::fromMap(QJsonObject{{"id", "s1"}, {"seq", 99'999}, {"conversation_id", "c1"},
                                                      {"sender_id", "u1"}, {"client_request_id", "r-1"},
                                                      {"body", "到了吗？"}, {"created_at", "2023-11-14T22:13:20Z"}}));
    const Stats deliver = timeApply(sending, delivered, [](const MessageListModel &m) { Q_ASSERT(m.rowCount() == kCount + 1); });
    std::printf("model, 10,000 held: page of 30 in front median %.3f ms (max %.3f); one new message median %.3f ms "
                "(max %.3f); local copy delivered median %.3f ms (max %.3f)\n",
                prepend.median, prepend.max, append.median, append.max, deliver.median, deliver.max);

    const qint64 before = heapBytes();
    auto list = std::make_unique<QList<ChatMessage>>(messagesOf(1, kCount));
    const qint64 withList = heapBytes();
    auto model = std::make_unique<MessageListModel>();
    model->apply(*list);
    const qint64 withModel = heapBytes();
    std::printf("memory per 1,000 messages: message list %.0f KiB, model on top of it %.0f KiB\n",
                double(withList - before) / 1024 / (kCount / 1000), double(withModel - withList) / 1024 / (kCount / 1000));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);

    modelFigures();

    SocialFixture f;
    Appearance appearance;
    TavroTheme theme;
    theme.setAppearance(&appearance);
    theme.setReduceMotion(true);
    QQmlEngine engine;
    registerTavroQmlTypes(&engine);
    TavroTheme::provide(&engine, &theme);

    OpenThread *open = f.social->thread();
    QQuickWindow window;
    window.resize(900, 720);
    window.show();
    QCoreApplication::processEvents();
    window.grabWindow();

    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tavro\nThreadPage { anchors.fill: parent }", QUrl("qrc:/bench.qml"));
    // A new page for the open thread, up to its first frame: what switching threads costs.
    auto openPage = [&](const QList<ChatMessage> &messages, const QString &id) {
        open->begin(id, "林小雨");
        open->setMessages(messages);
        open->flush();
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext())));
        if (!page) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        page->setProperty("social", QVariant::fromValue(f.social.get()));
        page->setParentItem(window.contentItem());
        component.completeCreate();
        QCoreApplication::processEvents(); // the first batch goes to the bottom
        window.grabWindow();
        return std::pair(std::move(page), elapsedMs(timer));
    };
    QList<double> switches;
    for (int round = 0; round < 10; ++round)
        switches.append(openPage(messagesOf(1, 30), QStringLiteral("c%1").arg(round % 2)).second);
    const Stats sw = stats(switches);
    std::printf("switching to a thread whose first page (30) is loaded, new page to first frame: median %.2f ms "
                "(max %.2f)\n", sw.median, sw.max);
    auto [page, openMs] = openPage(messagesOf(31, 30 + kCount), "c1");
    std::printf("a new page over 10,000 held messages, to its first frame: %.2f ms\n", openMs);
    QElapsedTimer timer;
    auto *list = page->findChild<QQuickItem *>("messageList");

    // A page of older messages while the user reads near the top.
    list->setProperty("contentY", list->property("contentY").toReal() - 3000);
    QCoreApplication::processEvents();
    window.grabWindow();
    // Twenty pages, one after the other, each applied and then drawn.
    QList<double> pages, pageFrames;
    for (int k = 0; k < 20; ++k) {
        QList<ChatMessage> paged = messagesOf(-30 * k - 29, -30 * k);
        paged.append(open->messages());
        timer.restart();
        open->setMessages(paged);
        open->flush();
        pages.append(elapsedMs(timer));
        timer.restart();
        window.grabWindow();
        pageFrames.append(elapsedMs(timer));
    }
    const Stats pg = stats(pages), pf = stats(pageFrames);
    std::printf("pages of 30 in front while scrolled (model and view, UI thread), 20 in a row: first %.2f ms, "
                "median %.2f ms, max %.2f; the frame after: median %.2f ms\n",
                pages.first(), pg.median, pg.max, pf.median);

    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QCoreApplication::processEvents();
    window.grabWindow();
    QList<double> frames;
    for (;;) {
        const qreal y = list->property("contentY").toReal();
        const qreal top = list->property("originY").toReal() - 16;
        if (y <= top)
            break;
        timer.restart();
        list->setProperty("contentY", std::max(top, y - 24));
        window.grabWindow();
        frames.append(elapsedMs(timer));
    }
    const Stats s = stats(frames);
    const int over = int(std::count_if(frames.begin(), frames.end(), [](double v) { return v > 16.7; }));
    std::printf("flick through 10,600 messages (%d frames): median %.2f ms, max %.2f, over 16.7 ms: %d\n",
                int(frames.size()), s.median, s.max, over);
    page.reset();
    return 0;
}

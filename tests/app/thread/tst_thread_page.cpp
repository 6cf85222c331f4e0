// The thread page in an offscreen window over a social session: the first page at the bottom,
// paging that keeps the row being read in place, following new messages only near the bottom,
// jumping to a far message, the message menu and its confirmations, the composer's files and
// the transfer strip, the file card's download, and the image and voice cards. With TAVRO_SCREENSHOTS set
// to a folder, a busy thread is also saved there, narrow and wide, light and dark.
#include "media/voice_io.h"
#include "media/voice_wav.h"
#include "attachment_serving.h"
#include "messages_fixture.h"
#include "page_harness.h"
#include "social/picked_file_io.h"
#include "thread/thread_view.h"
#include "win32/win32_wave.h"

#include <QClipboard>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// Long on purpose: the tests that scroll count on thirty of these overflowing the window. The
// clipboard check in copyAndReplyFromTheMenu rebuilds the body from it, so the text and the "
// #seq" ending of longMessage have to stay in step.
const QString kLong = QStringLiteral("这是一条比较长的消息，用来把聊天记录撑满整个窗口，这样列表才能滚动。");

// The id and the body both come from seq: longMessage(5) has the id m5 and a body ending in " #5".
// The inserts replace keys already in extra, so a body or sender_id passed there is lost; set the
// sender through its own argument.
QJsonObject longMessage(qint64 seq, const QString &sender = "peer", QJsonObject extra = {})
{
    extra.insert("body", QStringLiteral("%1 #%2").arg(kLong).arg(seq));
    extra.insert("sender_id", sender);
    return messageJson(QStringLiteral("m%1").arg(seq), seq, extra);
}

// Both ends are included, so longPage(31, 60) holds thirty messages. Each seq divisible by three
// is sent by u1, the signed-in user, and the others by the peer. The tests rely on this: m3 and
// m30 can be retracted, m2 cannot.
QJsonObject longPage(qint64 first, qint64 last)
{
    QJsonArray items;
    for (qint64 seq = first; seq <= last; ++seq)
        items.append(longMessage(seq, seq % 3 == 0 ? "u1" : "peer"));
    return {{"messages", items}};
}

// The host's open-file dialog: answers with `answer` (null: cancelled) or fails.
struct FakePicker : FilePicker {
    fenra::EncodableValue answer;
    bool fail = false;
    // Raised before the failure is thrown, so a dialog that fails counts as a pick too.
    int picks = 0;
    QCoro::Task<fenra::EncodableValue> pick(fenra::EncodableValue) override
    {
        ++picks;
        // The spaces around the text are deliberate: composerFilesAndTheTransferStrip expects the
        // error strip to show it without them.
        if (fail)
            throw StateError("  对话框打不开。 ");
        // Returns a copy, so the same answer serves later picks until the test changes it.
        co_return fenra::EncodableValue(answer);
    }
};

// A thread of one peer message with a file attachment. The size matters to the callers: 3000 bytes
// is what the card shows as "2.9 KB" (3000 / 1024 = 2.93).
QJsonObject fileMessage(const QString &attachmentId, const QString &name, qint64 size)
{
    const QJsonObject file{{"id", attachmentId}, {"filename", name}, {"kind", "file"}, {"size_bytes", size}};
    return QJsonObject{{"messages", QJsonArray{messageJson("m1", 1, {{"sender_id", "peer"}, {"attachment", file}})}}};
}

// Playback on the device-less wave audio, its position on the fixture's clock; a test that
// plays stops the program's playback before its session goes.
tavro::win32::DevicelessAudio audioOn(const ManualClock &clock, UINT outputDevices = 1)
{
    // The callback keeps a reference to the clock, so the fixture that owns the clock must live as
    // long as anything plays. Time moves only when the test advances the clock. With outputDevices
    // at 0 the script stands for a machine without a speaker.
    tavro::win32::DevicelessAudio script;
    script.outputDevices = outputDevices;
    script.monotonicMicros = [&clock] { return clock.monotonicMicros(); };
    return script;
}

// Joins the window harness with a messages fixture. Members are destroyed in reverse order, so f
// and its session go before picker, and both go before the PageHarness base; the destructor body
// therefore has to drop the page first.
struct PageFixture : PageHarness {
    FakePicker picker; // outlives the session that holds it
    MessagesFixture f;

    explicit PageFixture(int width = 900, int height = 640, bool dark = false, bool embedded = true)
        : PageHarness(dark)
    {
        // The same session, with a file picker.
        SocialController::Dependencies deps;
        // The dependencies are moved into the controller below, so all of them, the picker
        // included, must be set before that.
        deps.clock = &f.clock;
        deps.draftsFolder = f.home.path() + "/drafts";
        deps.tempDir = f.temp.path();
        deps.diagnostics = &f.diagnostics;
        deps.filePicker = &picker;
        f.social = std::make_unique<SocialController>(*f.auth, &f.notify, std::move(deps));
        // A spy is bound to the object it was made on, so replacing the controller calls for a new
        // spy as well.
        f.socialChanges = std::make_unique<QSignalSpy>(f.social.get(), &SocialController::changed);
        f.reload();
        // The page is loaded last because it takes the pointer to the new controller as an initial
        // property. Replacing f.social after this would leave the page with a dangling pointer.
        load("import QtQuick\nimport Tavro\nThreadPage { anchors.fill: parent }",
             {{"social", QVariant::fromValue(f.social.get())}, {"embedded", embedded}}, QSize(width, height));
    }
    // The page holds a raw pointer to the session in f, and f is destroyed before the base class.
    // Resetting the root here makes the page go while the session still exists.
    ~PageFixture() { root.reset(); }

    // The reply is registered before the conversation is opened, so the request for the first page
    // finds its answer. The closing settle lets the list lay out its rows before a test measures
    // them.
    void open(const QJsonObject &page)
    {
        f.reply(pageKey("c1"), 200, page);
        observe(f.social->openConversation("c1", "林小雨"));
        settle();
    }
    QQuickItem *list() { return find("messageList"); }
    ThreadView *view() { return root->property("view").value<ThreadView *>(); }
    // Gives -1 when there is no such item. Two readings of a missing item would therefore compare
    // equal, so check with find() first, as pagingKeepsTheReadRowInPlace does.
    qreal sceneY(const QString &key)
    {
        QQuickItem *item = find(key);
        return item ? item->mapToScene(QPointF(0, 0)).y() : -1;
    }
    qreal distanceFromBottom()
    {
        QVariant d;
        // distanceFromBottom is a function of the QML list, so it is called by name and its result
        // comes back as a QVariant.
        QMetaObject::invokeMethod(list(), "distanceFromBottom", Q_RETURN_ARG(QVariant, d));
        return d.toReal();
    }
    // Whether the item lies wholly inside the list's viewport.
    bool inView(const QString &key)
    {
        QQuickItem *item = find(key);
        if (!item)
            return false;
        // The rectangle is mapped to the list itself, not to its scrolling content, so 0 is the
        // top edge of the viewport and height() the bottom one. Half a pixel of slack at each end
        // absorbs fractional layout positions.
        const QRectF r = item->mapRectToItem(list(), QRectF(0, 0, item->width(), item->height()));
        return r.top() >= -0.5 && r.bottom() <= list()->height() + 0.5;
    }
    // Stricter than find(), which tells only that the item exists: a strip may exist while hidden
    // or collapsed to zero height. isVisible() also takes hidden parents into account.
    bool shown(const QString &key)
    {
        QQuickItem *item = find(key);
        return item && item->isVisible() && item->height() > 0;
    }
};

} // namespace

// Each test builds its own PageFixture, so no session or page state passes between tests. The
// usual pattern is to set up replies or holds, act on the page through click() or the controller,
// settle, then read the items by key.
class TstThreadPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensAtTheNewestMessage()
    {
        PageFixture p;
        // Before a conversation is opened the page shows its empty state; the rest of the test
        // depends on open() replacing it.
        QVERIFY(p.find("threadEmpty"));
        p.open(longPage(1, 30));
        QVERIFY(p.inView("message-m30"));
        QVERIFY(!p.inView("message-m1"));
        QCOMPARE(qRound(p.distanceFromBottom()), 0);
        QCOMPARE(p.find("openChatTitle")->property("text").toString(), "林小雨");
        QVERIFY(p.find("messageComposer"));
        QVERIFY(p.find("composerSlot")->height() >= 56.0);
    }

    // Near the top the page before the oldest server message comes in, and the row that was
    // at the top stays where it was.
    void pagingKeepsTheReadRowInPlace()
    {
        PageFixture p;
        // The oldest loaded message is m31, so the request for older messages is the one keyed by
        // pageKey("c1", 31). No reply is set for it, which leaves the request open until the test
        // answers it by hand.
        p.open(longPage(31, 60));
        QQuickItem *list = p.list();
        auto distanceFromTop = [list] {
            QVariant d;
            QMetaObject::invokeMethod(list, "distanceFromTop", Q_RETURN_ARG(QVariant, d));
            return d.toReal();
        };
        // Scrolled up 60 px at a time, as a wheel does: the page is asked for within 100 px of
        // the top, and not before.
        qreal last = distanceFromTop();
        // Each pass first checks that the position which sent no request was more than 100 px from
        // the top. For example, at 130 no request has gone out and 130 > 100 holds; the step to 70
        // triggers the request and ends the loop with last at 70. The contentY limit ends the loop
        // if the page is never asked for.
        while (p.f.sent(pageKey("c1", 31)) == 0 && list->property("contentY").toReal() > -10000) {
            QVERIFY2(last > 100, qPrintable(QString::number(last)));
            list->setProperty("contentY", list->property("contentY").toReal() - 60);
            last = distanceFromTop();
            p.settle();
        }
        QCOMPARE(p.f.sent(pageKey("c1", 31)), 1); // held open
        QVERIFY(last <= 100);
        const QString anchor = "message-" + list->property("anchorId").toString();
        QVERIFY(p.find(anchor));
        // Measured in scene coordinates, since contentY may change when rows are inserted above
        // while the row itself must stay where it is on screen.
        const qreal before = p.sceneY(anchor);
        p.settle();
        QCOMPARE(p.sceneY(anchor), before); // the spinner takes no room
        QVERIFY(p.find("olderSpinner"));
        // The request opened last has the index openCount() - 1. Answering it with m1 to m30
        // brings the thread from 30 to 60 messages.
        p.f.transport->answer(p.f.transport->openCount() - 1, FakeTransport::json(200, longPage(1, 30)));
        QTRY_COMPARE(p.f.social->thread()->messages().size(), 60);
        QCOMPARE(p.sceneY(anchor), before); // before the next frame
        p.settle();
        QCOMPARE(p.sceneY(anchor), before);
        QVERIFY(!p.find("olderSpinner"));
        // Thirty older rows take the indexes 0 to 29, so the row that used to be first is now at
        // 30.
        QCOMPARE(p.view()->messages()->indexOf("m31"), 30); // the new page lies above
    }

    // One distance on each side of the limit for following; both rows run the same steps and
    // differ only in what the list should do.
    void followsOnlyNearTheBottom_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("follows");
        QTest::newRow("179 px") << 179 << true;
        QTest::newRow("500 px") << 500 << false;
    }
    void followsOnlyNearTheBottom()
    {
        QFETCH(int, distance);
        QFETCH(bool, follows);
        PageFixture p;
        p.open(longPage(1, 30));
        QQuickItem *list = p.list();
        list->setProperty("contentY", list->property("contentY").toReal() - distance);
        p.settle();
        // Read after settling, so that it is the position the list really rests at and a fair
        // value to compare with later.
        const qreal y = list->property("contentY").toReal();
        // The send is held, so the new row appears from the local message alone and no server
        // reply changes the thread during the check.
        p.f.hold("POST /conversations/c1/messages");
        observe(p.f.social->send("刚到的新消息"));
        p.settle();
        if (follows) {
            QCOMPARE(qRound(p.distanceFromBottom()), 0);
        } else {
            QCOMPARE(list->property("contentY").toReal(), y);
            // The list has not moved, but the new row has added its height below, so the distance
            // to the bottom is now greater than the 500 px scrolled.
            QVERIFY(p.distanceFromBottom() > distance);
        }
    }

    void jumpsToAFarMessage()
    {
        PageFixture p;
        // m5 lies two pages above the loaded ones: the jump has to fetch the page before 61 and
        // then the one before 31 before the message exists in the thread. Both replies are set up
        // in advance.
        p.open(longPage(61, 90));
        p.f.reply(pageKey("c1", 61), 200, longPage(31, 60));
        p.f.reply(pageKey("c1", 31), 200, longPage(1, 30));
        p.view()->jumpTo("m5");
        QTRY_COMPARE(p.f.social->thread()->highlightedMessageId(), "m5");
        p.settle();
        QTRY_VERIFY(p.inView("message-m5"));
        QVERIFY(p.find("bubble-m5")->property("color") != p.find("bubble-m6")->property("color"));
    }

    // Four ways to close the confirmation; only the last may send the request.
    void retractNeedsTheKeyedConfirm_data()
    {
        QTest::addColumn<QString>("dismiss");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("outside") << "outside";
        QTest::newRow("confirm") << "confirm";
    }
    void retractNeedsTheKeyedConfirm()
    {
        QFETCH(QString, dismiss);
        PageFixture p;
        p.f.clock.setWallMicros(Instant::parse(u"2024-03-01T10:01:00Z")->microsSinceEpoch());
        p.open(longPage(1, 30)); // m30 is own
        // The retract request is left unanswered: the test is about whether it is sent, and sent()
        // counts held requests too.
        p.f.hold("POST /messages/m30/retract");
        p.click("bubble-m30", Qt::RightButton);
        QVERIFY(p.find("action-retract"));
        p.click("action-retract");
        QTRY_VERIFY(p.find("confirm-retract-m30"));
        if (dismiss == "cancel")
            p.click("confirmCancel");
        else if (dismiss == "escape")
            QTest::keyClick(&p.window, Qt::Key_Escape);
        else if (dismiss == "outside")
            QTest::mouseClick(&p.window, Qt::LeftButton, {}, QPoint(5, 5));
        else
            p.click("confirm-retract-m30");
        p.settle();
        // The confirmation has to close in all four cases, so its absence alone proves nothing
        // about the request; the count on the next line tells them apart.
        QTRY_VERIFY(!p.find("confirm-retract-m30"));
        QCOMPARE(p.f.sent("POST /messages/m30/retract"), dismiss == "confirm" ? 1 : 0);
    }

    // The menu and the confirmation belong to the page: the bubble they came from may be
    // scrolled away and its delegate recycled meanwhile, and they still act on their message.
    void actionsOutliveTheirBubble()
    {
        PageFixture p;
        p.f.clock.setWallMicros(Instant::parse(u"2024-03-01T10:01:00Z")->microsSinceEpoch());
        p.open(longPage(1, 30));
        // m3 is near the top of a thread that opens at its bottom, so it has to be scrolled into
        // view before it can be clicked.
        QMetaObject::invokeMethod(p.list(), "positionViewAtBeginning");
        p.settle();
        p.click("bubble-m3", Qt::RightButton); // own
        QVERIFY(p.find("action-retract"));
        // Scrolls while the menu is still open. inView() is false both for a bubble outside the
        // viewport and for one whose delegate is gone, so the check below covers either outcome.
        QMetaObject::invokeMethod(p.list(), "positionViewAtEnd");
        p.settle();
        QVERIFY(!p.inView("message-m3"));
        p.click("action-retract");
        QTRY_VERIFY(p.find("confirm-retract-m3"));
        p.f.hold("POST /messages/m3/retract");
        p.click("confirm-retract-m3");
        QCOMPARE(p.f.sent("POST /messages/m3/retract"), 1);
    }

    void copyAndReplyFromTheMenu()
    {
        PageFixture p;
        p.open(longPage(1, 3));
        p.click("bubble-m2", Qt::RightButton);
        // m2 is from the peer, since 2 is not divisible by three, and so offers no retract.
        QVERIFY(!p.find("action-retract")); // not own
        p.click("action-copy");
        QCOMPARE(QGuiApplication::clipboard()->text(), kLong + " #2");
        QVERIFY(p.find("threadSnack"));
        p.click("bubble-m2", Qt::RightButton);
        p.click("action-reply");
        QVERIFY(p.find("replyBanner"));
        // Closing the banner must clear the reply target in the thread as well as hide the banner;
        // otherwise the next message would still go out as a reply.
        p.click("closeReply");
        QVERIFY(!p.f.social->thread()->replyTarget());
        QVERIFY(!p.find("replyBanner"));
    }

    // The composer's buttons pick through the page's transfer center: a failed dialog goes to
    // the error strip, a cancelled one does nothing, and a chosen file shows its upload in the
    // transfer strip until it fails, when the strip offers to send it again.
    void composerFilesAndTheTransferStrip()
    {
        PageFixture p;
        p.open(longPage(1, 3));
        QVERIFY(!p.shown("transferStrip"));

        p.picker.fail = true;
        p.click("sendImage");
        QCOMPARE(p.picker.picks, 1);
        QCOMPARE(p.textOf("errorStripText"), "对话框打不开。");
        // The strip is closed here so that its absence after the cancelled pick shows that
        // cancelling raised no error of its own.
        p.click("closeError");

        p.picker.fail = false;
        p.click("attachmentMenu");
        p.click("attachFile");
        QCOMPARE(p.picker.picks, 2);
        QVERIFY(!p.shown("errorStrip"));
        QVERIFY(!p.shown("transferStrip"));

        const QString path = p.f.temp.path() + "/报告.pdf";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, 'x'));
        file.close();
        // The answer holds only a path, so the name in the transfer strip has to come from its
        // last part.
        p.picker.answer = fenra::EncodableValue(fenra::EncodableMap{{"path", path}});
        // The quota is answered and the upload request held, which stops the transfer at 0% for as
        // long as the test looks at the strip.
        p.f.reply("GET /storage/quota", 200, {{"used_bytes", 0}});
        p.f.hold("POST /storage/uploads");
        p.click("attachmentMenu");
        p.click("attachFile");
        QTRY_VERIFY(p.shown("transferStrip"));
        QCOMPARE(p.textOf("transferStripText"), "正在上传 报告.pdf (0%)");
        QVERIFY(p.shown("transferStripBar"));
        QVERIFY(!p.shown("transferRetry"));

        // The strip appears before the upload request goes out, because the file is read first.
        // Waiting for that request makes sure failOpen() fails the upload itself.
        QTRY_VERIFY(p.f.transport->openCount() > 0 && p.f.transport->lastRequest().url.path().endsWith("/storage/uploads"));
        p.f.transport->failOpen();
        QTRY_COMPARE(p.textOf("transferStripText"), "文件发送失败，可重试");
        QVERIFY(p.shown("transferRetry"));
        p.settle();
        // Checked again after settling, so that the failure is known to stay in the strip.
        QCOMPARE(p.textOf("transferStripText"), "文件发送失败，可重试");
        QVERIFY(!p.shown("transferStripBar"));
        // The requests so far. A higher count later shows that the retry sent something new.
        const int sent = p.f.transport->requests().size();
        p.click("transferRetry");
        QTRY_COMPARE(p.textOf("transferStripText"), "正在上传 报告.pdf (0%)");
        // The file is read off the UI thread: the test ends once the retry has reached the
        // server, not while the session is still hashing it.
        QTRY_VERIFY(p.f.transport->requests().size() > sent && p.f.transport->openCount() > 0);
    }

    // A file card downloads through the transfer center: the strip shows the download while
    // it runs and after a failure, and the card says what the download came to.
    void fileCardDownload_data()
    {
        // The status applies to the ranges after the probe. The failed row keeps "(0%)" because no
        // part of the file had arrived; the empty strip text of the first row is never compared,
        // as the strip is hidden then.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stripAfter");
        QTest::addColumn<QString>("stripText");
        QTest::addColumn<QString>("cardText");
        QTest::newRow("downloaded") << 206 << false << "" << "2.9 KB · 已下载";
        QTest::newRow("failed") << 500 << true << "下载失败，请重试 (0%)" << "2.9 KB · 下载失败，点按重试";
    }
    void fileCardDownload()
    {
        QFETCH(int, status);
        PageFixture p;
        p.open(fileMessage("a2", "季度报告.pdf", 3000));
        QCOMPARE(p.textOf("file-size-a2"), "2.9 KB");
        p.f.hold("GET /attachments/a2");
        p.click("file-open-a2");
        QTRY_VERIFY(p.shown("transferStrip"));
        QCOMPARE(p.textOf("transferStripText"), "正在下载 季度报告.pdf (0%)");
        QCOMPARE(p.textOf("file-size-a2"), "2.9 KB · 正在下载…");

        // The probe and every range of the file; with a failing status, only the probe.
        const QByteArray content(3000, 'y');
        const auto serve = [&](const HttpRequest &r) {
            // mid(6) cuts off "bytes=", leaving the two ends of the range. "bytes=0-0" becomes
            // "0-0", the probe, which is answered with 206 in both rows of the data.
            const QByteArray range = r.header("Range").value_or(QByteArray()).mid(6);
            if (range != "0-0" && status != 206)
                return FakeTransport::raw(status, {}, "application/octet-stream");
            const qint64 first = range.split('-').value(0).toLongLong();
            const qint64 last = range.split('-').value(1).toLongLong();
            // Both ends of a range are inclusive, hence the + 1: 0-2999 gives 3000 bytes, and 0-0
            // gives one. The Content-Range header then reads "bytes 0-2999/3000", carrying the
            // full size even in the reply to the probe.
            HttpResponse reply = FakeTransport::raw(206, content.mid(first, last - first + 1), "application/octet-stream");
            reply.headers.append({"Content-Range", QStringLiteral("bytes %1-%2/%3").arg(first).arg(last).arg(content.size()).toLatin1()});
            return reply;
        };
        // The route replaces the hold before the waiting request is answered, because that answer
        // leads to further requests which must find it.
        p.f.routes["GET /attachments/a2"] = serve;
        p.f.transport->answer(p.f.transport->openCount() - 1, serve(p.f.transport->lastRequest()));
        QFETCH(QString, cardText);
        QTRY_COMPARE(p.textOf("file-size-a2"), cardText);
        p.settle();
        QTEST(p.shown("transferStrip"), "stripAfter");
        if (p.shown("transferStrip")) {
            QTEST(p.textOf("transferStripText"), "stripText");
            QVERIFY(!p.shown("transferStripBar"));
        }
    }

    // A video card opens the video message page over the thread, which fetches the video
    // through the controller's download; Escape goes back to the thread.
    void videoCardOpensThePage()
    {
        PageFixture p;
        // The kind is "file", as for any document; the mime type is what makes this a video card.
        const QJsonObject video{{"id", "a3"}, {"filename", "生日.mp4"}, {"kind", "file"}, {"mime", "video/mp4"}, {"size_bytes", 4000}};
        p.open({{"messages", QJsonArray{messageJson("m1", 1, {{"sender_id", "peer"}, {"attachment", video}})}}});
        QQuickItem *loader = p.find("videoPage");
        QVERIFY(loader);
        // The loader is always in the page, but its item is null until a video is opened and again
        // after Escape. That item, not the loader, tells whether the video page exists.
        QVERIFY(!loader->property("item").value<QObject *>());
        p.f.hold("GET /attachments/a3");
        p.click("video-open-a3");
        QVERIFY(loader->property("item").value<QObject *>());
        QTRY_VERIFY(p.f.transport->openCount() > 0);
        QVERIFY(p.f.transport->lastRequest().url.path().endsWith("/attachments/a3"));

        QTest::keyClick(&p.window, Qt::Key_Escape);
        p.settle();
        QVERIFY(!loader->property("item").value<QObject *>());
    }

    // An image and a voice message as their cards: the preview at its fitted size, a tap on
    // it opens the viewer over the original; the voice card plays, pauses and stops, counting
    // the seconds heard; without a speaker the error strip says so. Right clicks on either
    // card still open the message menu.
    void imageAndVoiceCards()
    {
        PageFixture p;
        tavro::win32::useDevicelessWaveAudio(audioOn(p.f.clock));
        // Declared after p, so it runs before p is destroyed: playback stops while the clock it
        // reads and the session it belongs to still exist.
        const auto quiet = qScopeGuard([] { VoicePlayer::stopActive(); });
        p.f.routes["GET /attachments/a1/thumbnail"] = rangedDownload(pngPicture(400, 200));
        p.f.routes["GET /attachments/a1"] = rangedDownload(pngPicture(400, 200));
        // 64000 bytes of silence for 2000 ms, or 32000 bytes a second. With the 44-byte WAV header
        // that makes the 64044 given as size_bytes below.
        p.f.routes["GET /attachments/v1/preview"] = rangedDownload(pcmWav(QByteArray(64000, '\0')));
        const QJsonObject image{{"id", "a1"}, {"filename", "海边.png"}, {"kind", "image"}, {"size_bytes", 3000}};
        const QJsonObject voice{{"id", "v1"}, {"filename", "voice.wav"}, {"kind", "voice"}, {"size_bytes", 64044}, {"duration_ms", 2000}};
        p.open({{"messages", QJsonArray{messageJson("m1", 1, {{"sender_id", "peer"}, {"attachment", image}}),
                                         messageJson("m2", 2, {{"sender_id", "u1"}, {"attachment", voice}})}}});

        QTRY_VERIFY(p.shown("image-preview-a1"));
        QQuickItem *card = p.find("image-msg-");
        QVERIFY(card);
        // The 400 by 200 picture is scaled by 0.6 to a width of 240, which keeps its proportions
        // and gives a height of 120.
        QTRY_COMPARE(QSizeF(card->width(), card->height()), QSizeF(240, 120));
        QCOMPARE(p.textOf("voice-label-v1"), "2″");
        QVERIFY(!p.shown("voice-stop-v1"));

        // At rest the label shows the full length, 2″; during playback it shows the seconds heard.
        // The steps below go from 0″ through 1100 ms, shown as 1″, to a pause by a second click on
        // the card, and stopping brings back 2″.
        p.click("voice-card-v1");
        QTRY_VERIFY(p.shown("voice-stop-v1"));
        QCOMPARE(p.textOf("voice-label-v1"), "0″");
        p.f.clock.advance(1100);
        p.settle();
        QCOMPARE(p.textOf("voice-label-v1"), "1″");
        p.click("voice-card-v1");
        QCOMPARE(p.textOf("voice-label-v1"), "已暂停 1″");
        p.click("voice-stop-v1");
        QCOMPARE(p.textOf("voice-label-v1"), "2″");
        QVERIFY(!p.shown("voice-stop-v1"));

        p.click("image-preview-a1");
        QTRY_VERIFY(p.shown("image-viewer"));
        QTest::keyClick(&p.window, Qt::Key_Escape);
        p.settle();
        QVERIFY(!p.find("image-viewer"));

        // The clicks land on the picture and on the waveform, parts that lie inside the cards, so
        // this also checks that they let a right click through to the menu. Escape closes the menu
        // before the next card is tried.
        for (const QString &key : {QStringLiteral("image-preview-a1"), QStringLiteral("voice-wave-v1")}) {
            p.click(key, Qt::RightButton);
            QVERIFY2(p.shown("action-forward"), qPrintable(key));
            QTest::keyClick(&p.window, Qt::Key_Escape);
            p.settle();
        }

        // Swaps in an audio script with no output device; playback has been stopped above, so the
        // click starts afresh and runs into the missing speaker.
        tavro::win32::useDevicelessWaveAudio(audioOn(p.f.clock, 0));
        p.click("voice-card-v1");
        QTRY_COMPARE(p.textOf("errorStripText"), "没有可用的音频输出设备。");
        QVERIFY(!p.shown("voice-stop-v1"));
    }

    // Runs the same thread four times, for two widths in light and dark. It checks little by
    // itself: its purpose is the saved pictures, and without the folder it is skipped.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("TAVRO_SCREENSHOTS is not set");
        for (bool dark : {false, true}) {
            for (int width : {420, 1000}) {
                // Only the 1000 px page is embedded; the 420 px one gets embedded = false.
                PageFixture p(width, 720, dark, width >= 760);
                // One minute after the newest message in the list, so the times in the pictures
                // are the same on each run.
                p.f.clock.setWallMicros(Instant::parse(u"2024-03-02T09:03:00Z")->microsSinceEpoch());
                tavro::win32::useDevicelessWaveAudio(audioOn(p.f.clock));
                const auto quiet = qScopeGuard([] { VoicePlayer::stopActive(); });
                p.f.routes["GET /attachments/a1/thumbnail"] = rangedDownload(pngPicture(400, 300));
                // The preview of a7 fails, which puts the broken state of an image card in the
                // picture.
                p.f.reply("GET /attachments/a7/thumbnail", 500, {});
                auto at = [](const QString &iso, QJsonObject o) {
                    o.insert("created_at", iso);
                    return o;
                };
                const QJsonObject image{{"id", "a1"}, {"filename", "海边.jpg"}, {"kind", "image"}, {"size_bytes", 345678}};
                const QJsonObject file{{"id", "a2"}, {"filename", "季度报告-最终版.pdf"}, {"kind", "file"}, {"size_bytes", 2'400'000}};
                const QJsonObject video{{"id", "a3"}, {"filename", "生日.mp4"}, {"kind", "file"}, {"mime", "video/mp4"}, {"size_bytes", 12'582'912}};
                const QJsonObject voice{{"id", "a4"}, {"filename", "voice.wav"}, {"kind", "voice"}, {"size_bytes", 32000}, {"duration_ms", 7000}};
                const QJsonObject ownVoice{{"id", "a6"}, {"filename", "voice.wav"}, {"kind", "voice"}, {"size_bytes", 16000}, {"duration_ms", 2400}};
                const QJsonObject brokenImage{{"id", "a7"}, {"filename", "坏图.jpg"}, {"kind", "image"}, {"size_bytes", 1200}};
                const QJsonObject expired{{"id", "a5"}, {"filename", "old.zip"}, {"kind", "file"}, {"expired", true}};
                // One row for each look the thread has to draw: text, replies, a call, a retracted
                // message, files, images, voice and an expired attachment, spread over two days
                // and both senders.
                const QJsonArray items{
                    at("2024-03-01T09:00:00Z", QJsonObject{{"id", "m1"}, {"seq", 1}, {"sender_id", "peer"}, {"body", "早上好！周末的徒步还去吗？"}}),
                    at("2024-03-01T09:01:00Z", QJsonObject{{"id", "m2"}, {"seq", 2}, {"sender_id", "peer"}, {"body", "天气预报说会放晴"}}),
                    at("2024-03-01T09:05:00Z", QJsonObject{{"id", "m3"}, {"seq", 3}, {"sender_id", "u1"}, {"body", "去！我把路线发你"}, {"read_count", 2}}),
                    at("2024-03-01T09:06:00Z", QJsonObject{{"id", "m4"}, {"seq", 4}, {"sender_id", "u1"}, {"attachment", file}, {"read_count", 2}}),
                    at("2024-03-01T09:20:00Z", QJsonObject{{"id", "m5"}, {"seq", 5}, {"sender_id", "peer"}, {"attachment", image}}),
                    at("2024-03-01T09:21:00Z", QJsonObject{{"id", "m6"}, {"seq", 6}, {"sender_id", "peer"}, {"body", "这张是上次拍的"}, {"reply_to_id", "m5"}}),
                    at("2024-03-01T20:00:00Z", QJsonObject{{"id", "m7"}, {"seq", 7}, {"sender_id", "peer"}, {"type", "call"}, {"body", "语音通话 未接听"}}),
                    at("2024-03-02T08:30:00Z", QJsonObject{{"id", "m8"}, {"seq", 8}, {"sender_id", "peer"}, {"retracted", true}}),
                    at("2024-03-02T08:40:00Z", QJsonObject{{"id", "m9"}, {"seq", 9}, {"sender_id", "peer"}, {"attachment", video}}),
                    at("2024-03-02T08:41:00Z", QJsonObject{{"id", "m10"}, {"seq", 10}, {"sender_id", "peer"}, {"attachment", voice}}),
                    at("2024-03-02T08:42:00Z", QJsonObject{{"id", "m11"}, {"seq", 11}, {"sender_id", "peer"}, {"attachment", expired}}),
                    at("2024-03-02T09:00:00Z", QJsonObject{{"id", "m12"}, {"seq", 12}, {"sender_id", "u1"}, {"body", "好的，明天早上八点在地铁站集合，记得带水和防晒。"}, {"reply_to_id", "m1"}, {"read_count", 1}}),
                    at("2024-03-02T09:01:00Z", QJsonObject{{"id", "m13"}, {"seq", 13}, {"sender_id", "u1"}, {"attachment", ownVoice}, {"read_count", 2}}),
                    at("2024-03-02T09:02:00Z", QJsonObject{{"id", "m14"}, {"seq", 14}, {"sender_id", "peer"}, {"attachment", brokenImage}}),
                };
                p.open({{"messages", items}});
                // The first message is refused with 503 and the second is held, so the pictures
                // show one failed and one still being sent. The hold has to come between the two
                // sends.
                p.f.reply("POST /conversations/c1/messages", 503, apiError("busy"));
                observe(p.f.social->send("路上堵车了，晚到十分钟"));
                p.f.hold("POST /conversations/c1/messages");
                observe(p.f.social->send("到了吗？"));
                p.f.social->setHighlightedMessageId("m9");
                // The voice message plays, 3 s in.
                p.f.social->cacheAttachmentBytes("a4", pcmWav(QByteArray(224000, '\0')));
                p.settle();
                // The bytes were cached above, so playing needs no download. 224000 bytes at 32000
                // a second are the 7000 ms given here, which leaves playback still running after
                // the 3 s advance.
                spawn(p.f.social->playVoiceAttachment(ChatAttachment("a4", "voice.wav", "audio/wav", "voice", 32000, 7000)));
                p.f.clock.advance(3000);
                // Clears any error the steps above have left, so that the error strip does not
                // cover part of the pictures.
                p.f.social->setErrorText(QString());
                p.settle();
                p.list()->setProperty("contentY", p.list()->property("contentY").toReal());
                QMetaObject::invokeMethod(p.list(), "positionViewAtEnd");
                p.settle();
                // Gives, for example, thread-420-dark.png. The later pictures add their own ending
                // before ".png", as in thread-420-dark-top.png.
                const QString name = QStringLiteral("%1/thread-%2-%3.png").arg(folder).arg(width).arg(dark ? "dark" : "light");
                QVERIFY(p.window.grabWindow().save(name));
                QMetaObject::invokeMethod(p.list(), "positionViewAtBeginning");
                p.settle();
                // The preview loads asynchronously, so the picture is taken only once it is on
                // screen.
                QTRY_VERIFY(p.shown("image-preview-a1"));
                p.settle();
                QVERIFY(p.window.grabWindow().save(QString(name).replace(".png", "-top.png")));
                // The file card's download in the transfer strip, then its failure.
                p.f.hold("GET /attachments/a2");
                p.click("file-open-a2");
                QVERIFY(p.window.grabWindow().save(QString(name).replace(".png", "-download.png")));
                p.f.transport->failOpen();
                QTRY_VERIFY(p.textOf("file-size-a2").endsWith("下载失败，点按重试"));
                p.settle();
                QVERIFY(p.window.grabWindow().save(QString(name).replace(".png", "-download-failed.png")));
                if (width == 1000) {
                    // The view was left at the top by the earlier pictures, and m12 is near the
                    // end, so the list must go back down before its bubble can be clicked.
                    QMetaObject::invokeMethod(p.list(), "toBottom");
                    p.settle();
                    p.click("bubble-m12", Qt::RightButton);
                    QVERIFY(p.window.grabWindow().save(QString(name).replace(".png", "-menu.png")));
                    p.click("action-hide");
                    QVERIFY(p.window.grabWindow().save(QString(name).replace(".png", "-confirm.png")));
                }
            }
        }
    }
};

// The page needs a GUI application for its window and for the clipboard, which QTEST_GUILESS_MAIN
// would not provide.
QTEST_MAIN(TstThreadPage)
#include "tst_thread_page.moc"

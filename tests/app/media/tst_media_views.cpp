// The decisions of the media message views: image sizes, waveform bars and heights, the
// voice bubble's values, and the image viewer's zoom and pan bounds.

#include "media/media_views.h"

#include <QTest>

using namespace tavro;

// Checks the MediaViews functions as plain calculations, values in and values out, with no window,
// session or audio device. Most tests are a pair: the _data slot lists rows of inputs and expected
// results, and the slot of the same name runs once for each row. The remaining ones check
// properties over several inputs, such as the range of the waveform heights or the limits of the
// pan.
class TestMediaViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fit_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QSizeF>("size");
        // The rows follow from a 240 × 320 box and one scale for both sides, the smaller of the
        // two ratios: min(240 / 1000, 320 / 500) = 0.24 gives 240 × 120.
        QTest::newRow("wide") << 1000.0 << 500.0 << QSizeF(240, 120);
        // The scale may exceed 1: min(240 / 50, 320 / 50) = 4.8, so a tiny picture still fills the
        // width of the box.
        QTest::newRow("small square scaled up to the box") << 50.0 << 50.0 << QSizeF(240, 240);
        // Scaled by 0.32 the width would be 3.2, so it is raised to 48 and the proportions are
        // given up. The very wide row does the same with its height, 2.5 % of 240 being 6.
        QTest::newRow("needle held to the minimum width") << 10.0 << 1000.0 << QSizeF(48, 320);
        QTest::newRow("tall") << 600.0 << 1600.0 << QSizeF(120, 320);
        QTest::newRow("very wide held to the minimum height") << 4000.0 << 100.0 << QSizeF(240, 48);
        // Without two usable sides there is no ratio to work with, so zero, negative and NaN sizes
        // end in the same 180 × 180 square.
        QTest::newRow("unknown width") << 0.0 << 300.0 << QSizeF(180, 180);
        QTest::newRow("negative height") << 300.0 << -1.0 << QSizeF(180, 180);
        QTest::newRow("not a number") << qQNaN() << 300.0 << QSizeF(180, 180);
    }
    void fit()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QTEST(MediaViews::fit(width, height), "size");
    }

    void barsFor_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("bars");
        // The count starts at 14 even for no time at all and is capped at 32, which 15 s already
        // reaches, so 600 s draws no more bars.
        QTest::newRow("0 s") << 0 << 14;
        QTest::newRow("1 s") << 1 << 15;
        QTest::newRow("2 s") << 2 << 16;
        QTest::newRow("3 s") << 3 << 18;
        QTest::newRow("5 s, a half rounds up") << 5 << 20;
        QTest::newRow("10 s") << 10 << 26;
        QTest::newRow("15 s") << 15 << 32;
        QTest::newRow("600 s") << 600 << 32;
    }
    void barsFor()
    {
        QFETCH(int, seconds);
        QTEST(MediaViews::barsFor(seconds), "bars");
    }

    void waveformGolden_data()
    {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QList<double>>("heights");
        // Exact values pin the calculation from seed to heights: the same seed must keep giving
        // the same waveform, and a change to the arithmetic shows up here.
        QTest::newRow("abc") << "abc" << QList<double>{0.55, 0.69475, 0.5845, 0.83125, 0.925, 0.53575};
        QTest::newRow("request id") << "m-42" << QList<double>{0.7045, 0.29125, 0.499};
    }
    void waveformGolden()
    {
        QFETCH(QString, seed);
        QFETCH(QList<double>, heights);
        // The number of bars asked for is the length of the expected list, so a row may pin just
        // the first few heights.
        const QList<double> got = MediaViews::waveform(seed, int(heights.size()));
        // The sizes are compared first because the loop reads both lists with the same index.
        QCOMPARE(got.size(), heights.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            QVERIFY2(qAbs(got[i] - heights[i]) < 1e-12, qPrintable(QString::number(got[i])));
    }

    void waveformStaysInItsRange()
    {
        // The seeds stress the handling of characters: none, non-ASCII ones, an emoji that takes
        // two UTF-16 units, and 64 units of the highest value, where sums over the characters grow
        // largest.
        for (const QString &seed : {QString(), QStringLiteral("语音"), QStringLiteral("😀"), QString(64, QChar(0xFFFF))}) {
            const QList<double> heights = MediaViews::waveform(seed, 32);
            QCOMPARE(heights.size(), 32);
            // The range is half open: 0.25 may occur, 1.0 may not.
            for (double h : heights)
                QVERIFY(h >= 0.25 && h < 1.0);
        }
        QVERIFY(MediaViews::waveform("x", 0).isEmpty());
    }

    void voiceBubble_data()
    {
        QTest::addColumn<qint64>("durationMs"); // -1: none
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("playingId");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("playDuration");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("bars");
        QTest::addColumn<int>("lit");
        // A missing duration counts as 2 s for both the label and the bars, hence the 16 bars that
        // barsFor() gives for 2.
        QTest::newRow("no duration shows 2″") << qint64(-1) << false << QString() << false << qint64(0) << qint64(0) << "2″" << 16 << 0;
        QTest::newRow("600 s and more") << qint64(900'000) << false << QString() << false << qint64(0) << qint64(0) << "600″" << 32 << 0;
        // The bubble is that of "a1", so the position of "a9" must not leak in: the label stays
        // the full duration and no bar is lit.
        QTest::newRow("another message plays") << qint64(3000) << false << "a9" << false << qint64(1200) << qint64(3000) << "3″" << 18 << 0;
        // Lit bars are the played share of all bars, 1500 / 3000 × 18 = 9, and the label drops the
        // half second.
        QTest::newRow("playing counts the elapsed seconds") << qint64(3000) << false << "a1" << false << qint64(1500) << qint64(3000) << "1″" << 18 << 9;
        // The share is rounded down: 4200 / 10000 × 26 = 10.92 lights 10 bars.
        QTest::newRow("paused") << qint64(10'000) << false << "a1" << true << qint64(4200) << qint64(10'000) << "已暂停 4″" << 26 << 10;
        QTest::newRow("position past the end is held") << qint64(2000) << false << "a1" << false << qint64(9000) << qint64(2000) << "2″" << 16 << 16;
        // Two durations are at work. The message's 1000 ms sets the 15 bars, while the player's
        // 4000 ms sets the share: 1000 / 4000 × 15 = 3.75, so 3 are lit.
        QTest::newRow("the player's duration wins") << qint64(1000) << false << "a1" << false << qint64(1000) << qint64(4000) << "1″" << 15 << 3;
        QTest::newRow("failed") << qint64(3000) << true << QString() << false << qint64(0) << qint64(0) << "发送失败" << 18 << 0;
    }
    void voiceBubble()
    {
        QFETCH(qint64, durationMs);
        QFETCH(bool, failed);
        QFETCH(QString, playingId);
        QFETCH(bool, paused);
        QFETCH(qint64, position);
        QFETCH(qint64, playDuration);
        const VoiceBubble v = MediaViews::voiceBubbleFor("a1", durationMs, "req-1", failed, playingId, paused, position, playDuration);
        QTEST(v.label, "label");
        QTEST(int(v.heights.size()), "bars");
        QTEST(v.litBars, "lit");
        // The waveform is seeded with the request id "req-1", not with the attachment id "a1", so
        // swapping the two arguments would fail here.
        QCOMPARE(v.heights, MediaViews::waveform("req-1", int(v.heights.size())));
    }

    void previewRetry_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("offered");
        // The error text alone decides. The first three name a trouble with the picture itself,
        // which asking again would not cure, unlike a network failure.
        QTest::newRow("over the preview limit") << "图片超过 32MB 预览上限，无法直接预览" << false;
        QTest::newRow("damaged") << "图片数据已损坏" << false;
        QTest::newRow("empty") << "图片内容为空" << false;
        QTest::newRow("network") << "网络连接异常，请稍后重试。" << true;
    }
    void previewRetry()
    {
        QFETCH(QString, error);
        QTEST(MediaViews::previewRetryOffered(error), "offered");
    }

    void zoomBounds_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("zoom");
        QTest::newRow("below") << 0.2 << 1.0;
        QTest::newRow("inside") << 2.5 << 2.5;
        QTest::newRow("above") << 40.0 << 6.0;
        // Comparisons with NaN are false, so a bare pair of limit checks could let it through; it
        // has to end at 1.
        QTest::newRow("not a number") << qQNaN() << 1.0;
    }
    void zoomBounds()
    {
        QFETCH(double, scale);
        QTEST(MediaViews::clampZoom(scale), "zoom");
    }

    // A 400 × 300 image in an 800 × 600 view: at zoom 1 it stays centred; zoomed, its edges
    // never come inside the view; zooming about a point keeps that point still.
    void panBounds()
    {
        const QSizeF view(800, 600);
        // Both sides shrink by 0.2, so the fitted image covers the view exactly and overhangs only
        // once zoomed.
        const QSizeF fitted = MediaViews::containIn(QSizeF(4000, 3000), view);
        QCOMPARE(fitted, QSizeF(800, 600));
        QCOMPARE(MediaViews::containIn(QSizeF(1000, 250), view), QSizeF(800, 200));
        QCOMPARE(MediaViews::clampPan(QPointF(50, -30), fitted, view, 1), QPointF(0, 0));
        // The limit is half the overhang on each axis: (1600 - 800) / 2 = 400 and (1200 - 600) / 2
        // = 300, each applied with the sign of the pan.
        QCOMPARE(MediaViews::clampPan(QPointF(500, -500), fitted, view, 2), QPointF(400, -300));
        QCOMPARE(MediaViews::clampPan(QPointF(100, 20), fitted, view, 2), QPointF(100, 20));
        // A letterboxed image zoomed twice: wider than the view, still shorter than it.
        QCOMPARE(MediaViews::clampPan(QPointF(900, 90), QSizeF(800, 200), view, 2), QPointF(400, 0));
        // Zoom from 1 to 2 about a point 200 px right of the centre: it stays under the pointer.
        const QPointF after = MediaViews::zoomAbout(QPointF(0, 0), QPointF(200, 0), 1, 2, fitted, view);
        // The point moves from 200 to 400 px off the centre as the image doubles, so the pan must
        // take back 200, which is within the limit of 400.
        QCOMPARE(after, QPointF(-200, 0));
        // Back to 1 the image is centred again, wherever it was.
        QCOMPARE(MediaViews::zoomAbout(QPointF(-300, 100), QPointF(-350, 0), 2, 1, fitted, view), QPointF(0, 0));
        // Zooming about the centre of a centred image shifts nothing, even when the requested
        // scale is far above the maximum of 6.
        QCOMPARE(MediaViews::zoomAbout(QPointF(0, 0), QPointF(0, 0), 1, 60, fitted, view), QPointF(0, 0));
    }
};

QTEST_GUILESS_MAIN(TestMediaViews)
#include "tst_media_views.moc"

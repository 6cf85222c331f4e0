/*
 * Checks the sizing rules of the login screen and the test for a usable download address, with one
 * table row for each case. loginLayout() takes the window, keyboard height, sign-in flag and card
 * height and returns all its decisions in one value, so no widget has to be shown. The second test
 * also checks that the text of ForceUpdateModel agrees with forceUpdateHasDownload().
 */
#include "screens/force_update_notice.h"
#include "widgets/login_brand_panel.h"

#include <QTest>

#include <cmath>

using namespace tavro;

class TstLoginLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Wide needs a width of at least 840 and more width than height, so 900×900 is narrow. Wide
    // artwork follows 0.52 of the content width: (1000 − 2 × 40) × 0.52 = 478.4. An open keyboard
    // takes the vertical margin to 0.
    void layout_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<double>("keyboard");
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<double>("card"); // the card's content height, 0: not measured yet
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("title");
        QTest::addColumn<bool>("headerAbove");
        QTest::addColumn<bool>("artwork");
        QTest::addColumn<double>("artworkHeight");
        QTest::addColumn<double>("padding");
        QTest::addColumn<double>("margin");
        QTest::newRow("1000×700 login: wide, no title") << QSizeF(1000, 700) << 0.0 << true << 0.0 << true << false << false << true << 478.4 << 32.0 << 12.0;
        QTest::newRow("1000×700 register: wide, title") << QSizeF(1000, 700) << 0.0 << false << 0.0 << true << true << false << true << 478.4 << 32.0 << 12.0;
        QTest::newRow("1000×1200: higher than wide") << QSizeF(1000, 1200) << 0.0 << true << 0.0 << false << true << true << true << 365.0 << 20.0 << 12.0;
        QTest::newRow("839 wide: narrow") << QSizeF(839, 600) << 0.0 << true << 0.0 << false << true << true << true << 180.0 << 20.0 << 12.0;
        QTest::newRow("840 wide: wide") << QSizeF(840, 600) << 0.0 << true << 0.0 << true << false << false << true << 395.2 << 32.0 << 12.0;
        QTest::newRow("square 900: narrow") << QSizeF(900, 900) << 0.0 << true << 0.0 << false << true << true << true << 365.0 << 20.0 << 12.0;
        QTest::newRow("narrow login 600 high") << QSizeF(400, 600) << 0.0 << true << 0.0 << false << true << true << true << 180.0 << 20.0 << 12.0;
        QTest::newRow("narrow login 450 high") << QSizeF(400, 450) << 0.0 << true << 0.0 << false << true << true << true << 110.0 << 20.0 << 12.0;
        QTest::newRow("narrow reset 800 high") << QSizeF(400, 800) << 0.0 << false << 0.0 << false << true << true << true << 235.0 << 20.0 << 12.0;
        QTest::newRow("narrow, keyboard up: card alone") << QSizeF(400, 800) << 300.0 << false << 0.0 << false << false << false << false << 235.0 << 20.0 << 0.0;
        QTest::newRow("wide, keyboard up") << QSizeF(1200, 800) << 300.0 << false << 0.0 << true << false << false << true << 582.4 << 32.0 << 0.0;
        // The artwork gives way to the card: no taller than the window (wide), shrunk to the
        // room the card leaves, or gone when less than 110 px are left (narrow).
        QTest::newRow("wide 1280×600: square capped") << QSizeF(1280, 600) << 0.0 << true << 300.0 << true << false << false << true << 576.0 << 32.0 << 12.0;
        // A narrow window gives up its parts in order as the card grows. At 600 high, a card of
        // 297 shrinks the artwork from 180 to 149, one of 438 removes it, and one of 510 removes
        // the header too. The height stays at 110 when the artwork is hidden, so showArtwork has
        // to be read first.
        QTest::newRow("800×600 login: shrunk to fit") << QSizeF(800, 600) << 0.0 << true << 297.0 << false << true << true << true << 149.0 << 20.0 << 12.0;
        QTest::newRow("800×600 register: no room") << QSizeF(800, 600) << 0.0 << false << 438.0 << false << true << true << false << 110.0 << 20.0 << 12.0;
        QTest::newRow("800×600 register with errors: no header") << QSizeF(800, 600) << 0.0 << false << 510.0 << false << true << false << false << 110.0 << 20.0 << 12.0;
        QTest::newRow("tall window: the rule's height") << QSizeF(420, 820) << 0.0 << true << 297.0 << false << true << true << true << 365.0 << 20.0 << 12.0;
    }
    void layout()
    {
        QFETCH(QSizeF, window);
        QFETCH(double, keyboard);
        QFETCH(bool, signIn);
        QFETCH(double, card);
        QFETCH(double, artworkHeight);
        const LoginLayout l = loginLayout(window, keyboard, signIn, card);
        // QTEST compares with the column of that name directly, which is why these columns are not
        // fetched above.
        QTEST(l.wide, "wide");
        QTEST(l.showTitle, "title");
        QTEST(l.headerAbove, "headerAbove");
        QTEST(l.showArtwork, "artwork");
        // Rounded to one decimal so that the table can give its heights in that form.
        QCOMPARE(std::round(l.artworkHeight * 10) / 10, artworkHeight);
        QTEST(l.cardPadding, "padding");
        QTEST(l.verticalMargin, "margin");
        QCOMPARE(l.headerInCard, l.wide);
        // The side margins come off first, then the cap applies: 1280 wide gives min(1200, 1160) =
        // 1160, and 400 wide gives min(368, 460) = 368.
        QCOMPARE(l.contentWidth, std::min(window.width() - 2 * l.sideMargin, l.wide ? 1160.0 : 460.0));
        QCOMPARE(l.sideMargin, l.wide ? 40.0 : 16.0);
    }

    void hasDownload_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ok");
        QTest::newRow("https with spaces") << "  https://dl.example.com/tavro.exe " << true;
        QTest::newRow("http") << "http://dl.example.com" << true;
        QTest::newRow("no scheme") << "dl.example.com/tavro.exe" << false;
        QTest::newRow("other scheme") << "ftp://dl.example.com/tavro.exe" << false;
        QTest::newRow("no host") << "https:///tavro.exe" << false;
        QTest::newRow("empty") << "" << false;
    }
    void hasDownload()
    {
        QFETCH(QString, url);
        QFETCH(bool, ok);
        QCOMPARE(forceUpdateHasDownload(url), ok);
        ForceUpdateModel model;
        model.setUpdateUrl(url);
        // Compares two truths: the text equals the address exactly when the address is usable. For
        // the empty row this also means that the text must not be empty.
        QCOMPARE(model.urlText() == url, ok); // shown unchanged, spaces included, or the notice
    }
};

// Runs without an application object, so a case added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TstLoginLayout)
#include "tst_login_layout.moc"

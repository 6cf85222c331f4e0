/*
 * Checks the values a theme derives from an Appearance and a few switches, and the geometry of the
 * backdrop ribbons. The theme is attached to the Appearance first and the settings change
 * afterwards, so its getters must reflect later changes. The desktop's dark state is passed in
 * through setSystemDark, which keeps results independent of the machine.
 */
#include "appearance/appearance.h"
#include "appearance/tavro_backdrop.h"
#include "appearance/tavro_theme.h"

#include <QTest>

using namespace tavro;

class TstTavroTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modeFollowsTheWordOrTheDesktop_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light forced") << "light" << true << false;
        QTest::newRow("dark forced") << "dark" << false << true;
        QTest::newRow("system dark") << "system" << true << true;
        QTest::newRow("system light") << "system" << false << false;
        QTest::newRow("unknown word follows the desktop") << "sepia" << true << true;
    }
    void modeFollowsTheWordOrTheDesktop()
    {
        QFETCH(QString, word);
        QFETCH(bool, systemDark);
        QFETCH(bool, dark);
        // Declared before the theme, which receives its address: locals are destroyed in reverse
        // order, so the pointer stays valid for the theme's whole life.
        Appearance appearance;
        TavroTheme theme;
        theme.setAppearance(&appearance);
        appearance.setTheme(word);
        theme.setSystemDark(systemDark);
        QCOMPARE(theme.dark(), dark);
        QCOMPARE(theme.background(), dark ? QColor(Qt::black) : QColor(Qt::white));
        QCOMPARE(theme.onSurfaceVariant(), QColor(dark ? 0xFFB7B7BC : 0xFF59595F));
    }

    void motionAndScale()
    {
        Appearance appearance;
        TavroTheme theme;
        theme.setAppearance(&appearance);
        QCOMPARE(theme.motion(), 180);
        theme.setReduceMotion(true);
        QCOMPARE(theme.motion(), 0);
        appearance.setFontScale(1.2);
        QCOMPARE(theme.font(TavroTheme::TextStyle::HeadlineSmall).pixelSize(), 29); // 24 × 1.2, rounded
        QCOMPARE(theme.font(TavroTheme::TextStyle::BodySmall).pixelSize(), 14);
        QCOMPARE(theme.textColor(TavroTheme::TextStyle::BodySmall), theme.onSurfaceVariant());
        QCOMPARE(theme.lineHeight(TavroTheme::TextStyle::BodyLarge), 26.0); // 15 × 1.2 × 1.45, rounded
    }

    void ribbons_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QList<double>>("expected"); // x, y, w, h of the large then the small ribbon
        // In both filled rows the large ribbon's x plus its width equals the area's width (460 +
        // 540 = 1000), and the small one is 0.84 times as wide (540 × 0.84 = 453.6).
        QTest::newRow("wide window") << QSizeF(1000, 400) << QList<double>{460, 400, 540, 152, 453.6, 0, 453.6, 68};
        QTest::newRow("tall window") << QSizeF(400, 1000) << QList<double>{0, 1000, 400, 248, 336, 0, 336, 128};
        // An area without width yields no ribbons at all.
        QTest::newRow("zero width") << QSizeF(0, 400) << QList<double>{};
    }
    void ribbons()
    {
        QFETCH(QSizeF, area);
        QFETCH(QList<double>, expected);
        QList<double> got;
        for (const Ribbon &r : ribbonLayout(area.width(), area.height()))
            got << r.origin.x() << r.origin.y() << r.width << r.height;
        // A size mismatch ends the test here, so the loop never indexes past the end of
        // `expected`.
        QCOMPARE(got.size(), expected.size());
        // An absolute tolerance absorbs floating-point error and also works where the expected
        // value is 0, unlike a purely relative comparison.
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(qAbs(got[i] - expected[i]) < 1e-9, qPrintable(QString("%1: %2 != %3").arg(i).arg(got[i]).arg(expected[i])));
    }
};

QTEST_APPLESS_MAIN(TstTavroTheme)
#include "tst_tavro_theme.moc"

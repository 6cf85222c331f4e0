// The identity views: the id text, avatar letters by user-perceived character, the official
// badge's width, the shared avatar decoder with its limits and its cache by content, and the
// avatar and name views in QML.

#include "auth_fixture.h"
#include "appearance/appearance.h"
#include "appearance/tavro_theme.h"
#include "identity/avatar_images.h"
#include "identity/identity.h"
#include "identity/own_identity.h"
#include "screens/tavro_app_state.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>

using namespace tavro;
using namespace tavro::test;

namespace {

// Encodes a solid picture as PNG in memory. The same size and colour give the same bytes, while
// another colour gives other bytes, which is what the cache test relies on to tell contents apart.
QByteArray png(QSize size, QColor colour = Qt::red)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device already open for writing. The buffer writes straight into
    // `bytes`, which is declared first and so outlives it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// A PNG whose header declares `size`; its pixel data is a 1 × 1 picture's, so it is small.
QByteArray pngDeclaring(QSize size)
{
    // Starts from a complete 1 × 1 PNG and overwrites only the two size fields.
    QByteArray bytes = png(QSize(1, 1));
    // IHDR's width and height follow the 8-byte signature, the chunk length and "IHDR".
    auto put = [&bytes](int at, quint32 v) {
        // PNG stores integers big-endian, so the shifts run 24, 16, 8, 0. For 2049 (0x801) the
        // bytes written are 00 00 08 01.
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    // 8 signature bytes, 4 length bytes and 4 type bytes put the width at offset 16. The height
    // follows 4 bytes later.
    put(16, quint32(size.width()));
    put(20, quint32(size.height()));
    return bytes;
}

// Depth-first search of the visual tree, starting with `item` itself, which must not be null. It
// walks childItems() rather than QObject children, because the visual parent is what places an
// item in a view. The first match wins, and null means no item has that name.
QQuickItem *findNamed(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// Unit tests for the identity helpers first, then for the QML views built on them. `appearance`
// and `theme` are shared by the whole run, so a test that changes them has to put them back.
class TestIdentity : public QObject {
    Q_OBJECT

    Appearance appearance;
    // Declared after `appearance`, so it is destroyed before the object it was given in
    // initTestCase().
    TavroTheme theme;

    // Builds one item from a QML snippet, adding the two imports the snippets leave out. The
    // caller owns the result, and null means the snippet failed, with the reason in the log.
    // Callers declare the engine and the window before the item, so that the item is destroyed
    // first.
    std::unique_ptr<QQuickItem> create(QQmlEngine &engine, QQuickWindow &window, const QByteArray &qml)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tavro\n" + qml, QUrl("qrc:/test.qml"));
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
        if (!item)
            qWarning() << component.errorString();
        // Sets only the visual parent, which puts the item in the window's scene. Ownership stays
        // with the unique_ptr.
        if (item)
            item->setParentItem(window.contentItem());
        return item;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Test runs initTestCase() once before the other tests, so the theme has its appearance
        // before a view reads a colour or font from it.
        theme.setAppearance(&appearance);
    }

    void formatsTheId()
    {
        QCOMPARE(formatTavroId("alice_1"), QStringLiteral("Tavro\uFF1Aalice_1"));
        QCOMPARE(formatTavroId(""), QStringLiteral("Tavro："));
        // The clipboard gets the bare id, without the prefix that formatTavroId() adds for
        // display.
        TavroIdentity::copyId("alice_1");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("alice_1"));
    }

    // Qt Test feeds these rows to avatarLetters() through the _data suffix. Several expected
    // letters span more than one UTF-16 unit, so taking the label's first QChar would fail them.
    void avatarLetters_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("letter");
        QTest::newRow("latin, not upper-cased") << "alice" << "a";
        QTest::newRow("leading spaces") << "   Bob" << "B";
        // A label of spaces only counts as empty, and both fall back to 我.
        QTest::newRow("blank") << "   " << "我";
        QTest::newRow("empty") << "" << "我";
        QTest::newRow("chinese") << "张三" << "张";
        // Two code points, e and U+0301, form one visible letter. Cutting after the first would
        // lose the accent.
        QTest::newRow("combining accent") << QString("e\u0301mile") << QString("e\u0301");
        QTest::newRow("emoji beyond the BMP") << "😀 smile" << "😀";
        QTest::newRow("emoji with skin tone") << "👍🏽 ok" << "👍🏽";
        // Three emoji of two UTF-16 units each plus two joiners make 8 units that must stay
        // together.
        QTest::newRow("family joined by ZWJ") << QString("👨\u200D👩\u200D👧 home") << QString("👨\u200D👩\u200D👧");
        // A flag is a pair of regional indicators. No space follows it here, so the cut has to
        // come from character boundaries and not from a word break.
        QTest::newRow("flag") << "🇨🇳中国" << "🇨🇳";
        QTest::newRow("public id") << "8" << "8";
    }
    void avatarLetters()
    {
        QFETCH(QString, label);
        QFETCH(QString, letter);
        QCOMPARE(avatarLetter(label), letter);
    }

    void titles()
    {
        QCOMPARE(identityTitle("  Alice ", "alice_1"), QStringLiteral("Alice"));
        QCOMPARE(identityTitle("   ", "alice_1"), QStringLiteral("alice_1"));
        // Chains the two helpers as a view would: the empty name gives way to the id, whose first
        // letter is then used.
        QCOMPARE(avatarLetter(identityTitle("", "bob_2")), QStringLiteral("b"));
        // With the flag true, the empty label is kept as it is. With it false, the id stands in,
        // and 我 when the id is empty too.
        QCOMPARE(ownAvatarLabel("", true, "alice"), QString(""));
        QCOMPARE(ownAvatarLabel({}, false, "alice"), QStringLiteral("alice"));
        QCOMPARE(ownAvatarLabel({}, false, ""), QStringLiteral("我"));
    }

    void badgeFit_data()
    {
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<double>("boxWidth");
        const double inf = std::numeric_limits<double>::infinity();
        // A badge of size 24 has a box of 24 / 0.39453125 × 2. The font size 0.0 in the rows
        // stands for the default style and expects the same width as 15.
        const double natural15 = 24 / 0.39453125 * 2; // 121.66
        QTest::newRow("unbounded, default style") << 0.0 << inf << natural15;
        // The expected widths follow from 72 px set aside beside the badge. Here 193.66 − 72
        // leaves exactly the natural 121.66.
        QTest::newRow("wide enough") << 15.0 << natural15 + 72 << natural15;
        // 150 − 72 = 78, less than the natural width, so the badge shrinks to what is left.
        QTest::newRow("room for 64 and the name") << 15.0 << 150.0 << 78.0;
        // 136 − 72 = 64 is the edge at which the badge still takes what is left over.
        QTest::newRow("exactly 64 left") << 15.0 << 136.0 << 64.0;
        // 100 − 72 = 28 falls below 64, so the badge takes half the row instead, 50.
        QTest::newRow("100 px: half") << 0.0 << 100.0 << 50.0;
        // Half of 1 px would be 0.5, and the lower limit raises it to 1.
        QTest::newRow("tiny row keeps 1 px") << 15.0 << 1.0 << 1.0;
        QTest::newRow("larger style, unbounded") << 20.0 << inf << 29 / 0.39453125 * 2;
    }
    void badgeFit()
    {
        QFETCH(double, fontSize);
        QFETCH(double, maxWidth);
        QFETCH(double, boxWidth);
        const OfficialBadgeFit fit = officialBadgeFit(fontSize, maxWidth);
        QVERIFY2(std::abs(fit.boxWidth - boxWidth) < 1e-9, qPrintable(QString::number(fit.boxWidth)));
        // The box of the badge's size is the width it was given.
        QVERIFY(std::abs(fit.size / TavroIdentity::kBadgeAspect * 2 - fit.boxWidth) < 1e-9);
    }

    // Usable texts decode once per content; unusable ones never reach the decoder or are
    // remembered as failed.
    void avatarDecoderLimitsAndCache()
    {
        AvatarImages images;
        const QString red = base64(png(QSize(64, 64)));
        QVERIFY(!images.image(red).isNull());
        QVERIFY(!images.image(QString(red)).isNull()); // same content, another string
        QCOMPARE(images.decodeCount(), 1);
        // Same dimensions but another colour, so the content differs and a second decode is due.
        QVERIFY(!images.image(base64(png(QSize(64, 64), Qt::blue))).isNull());
        QCOMPARE(images.decodeCount(), 2);

        struct Case {
            const char *name;
            QString text;
            int decodes; // decodes it costs the first time
        };
        // Zero decodes means the text is refused before decoding; one means an attempt was made
        // and failed. 'A' belongs to the base64 alphabet, so the long row is about length, not
        // characters. 2049 × 2048 is one column more than a 2048 square, while the bytes
        // themselves stay few. The first 60 bytes of a PNG hold the signature and the full IHDR
        // chunk (33 bytes), so the last row has a readable header and a cut body.
        const QList<Case> refused{
            {"not base64", QStringLiteral("not*base64!"), 0},
            {"empty", QString(), 0},
            {"over the text cap", QString(AvatarImages::kMaxTextChars + 4, QLatin1Char('A')), 0},
            {"no picture", base64("plain text bytes"), 1},
            {"header beyond the pixel cap", base64(pngDeclaring(QSize(2049, 2048))), 1},
            {"corrupt body", base64(png(QSize(32, 32)).left(60)), 1},
        };
        for (const Case &c : refused) {
            // The counter runs on over the life of `images`, so each row compares the difference.
            const int before = images.decodeCount();
            QVERIFY2(images.image(c.text).isNull(), c.name);
            // Asked a second time on purpose: the count below must be that of a single request,
            // which proves a failure is not tried again.
            QVERIFY2(images.image(c.text).isNull(), c.name);
            QVERIFY2(images.decodeCount() - before == c.decodes, c.name);
        }

        // What is kept is at most 256 px on its shorter side.
        const QString wide = base64(png(QSize(1000, 500)));
        // The shorter side, 500, comes down to 256. The same factor, 0.512, takes 1000 to 512.
        QCOMPARE(images.image(wide).size(), QSize(512, 256));
        // A small circle keeps a small picture, decoded once for its size class.
        const int before = images.decodeCount();
        // 46 and 60 both get a picture 64 px on its shorter side, and 92 gets one of 128.
        QCOMPARE(images.image(wide, 46).size(), QSize(128, 64));
        QCOMPARE(images.image(wide, 60).size(), QSize(128, 64));
        QCOMPARE(images.image(wide, 92).size(), QSize(256, 128));
        // Three requests, two decodes: 60 reuses the picture made for 46. The larger copy decoded
        // earlier does not serve either size.
        QCOMPARE(images.decodeCount() - before, 2);
    }

    void ownIdentityFollowsTheAccount()
    {
        AuthFixture f;
        OwnIdentity own;
        own.setAuth(f.auth.get());
        // Before sign-in there is neither name nor id, so the placeholders show.
        QCOMPARE(own.avatarLabel(), QStringLiteral("我"));
        QCOMPARE(own.cardName(), QStringLiteral("我的账号"));
        // Attached before signing in, so it sees the changes from the sign-in and from the profile
        // read alike. The check below asks only for at least one, as the exact number is not part
        // of the rule.
        QSignalSpy changes(&own, &OwnIdentity::changed);
        f.signIn();
        auto read = observe(f.auth->reloadProfile());
        QTRY_VERIFY(read->done);
        QVERIFY(changes.count() > 0);
        QCOMPARE(own.avatarLabel(), QStringLiteral("Alice"));
        QCOMPARE(own.cardName(), QStringLiteral("Alice"));
        QCOMPARE(own.publicId(), QStringLiteral("alice"));
    }

    // The letter shows exactly when there is no usable picture; rows with the same picture
    // share one decoded image; the badge gives way in a narrow row.
    void viewsInQml()
    {
        QQmlEngine engine;
        // The types and the theme must be in place before a snippet that imports Tavro is
        // compiled.
        registerTavroQmlTypes(&engine);
        TavroTheme::provide(&engine, &theme);
        QQuickWindow window;
        window.resize(400, 300);
        window.show();

        const QString picture = base64(png(QSize(300, 200)));
        struct Case {
            const char *name;
            QString avatar;
            bool letterShown;
        };
        const QList<Case> cases{
            {"picture", picture, false},
            {"same picture again", picture, false},
            {"invalid base64", QStringLiteral("%%%"), true},
            {"bytes that are no picture", base64("GIF89a but not really"), true},
            {"none", QString(), true},
        };
        for (const Case &c : cases) {
            auto item = create(engine, window, "UserProfileAvatar { radius: 23; label: \"  Zoë\" }");
            QVERIFY(item);
            // Set after creation, so the view has to react to a changed picture and not just to an
            // initial value.
            item->setProperty("avatarPng", c.avatar);
            QCoreApplication::processEvents();
            QQuickItem *letter = findNamed(item.get(), "avatarLetter");
            QVERIFY(letter);
            QVERIFY2(letter->isVisible() == c.letterShown, c.name);
            // The letter's text is checked even in rows where it is hidden. The label's leading
            // spaces must not become the letter.
            QCOMPARE(letter->property("text").toString(), QStringLiteral("Z"));
            // The width is twice the radius of 23.
            QCOMPARE(item->width(), 46.0);
        }
        // Five avatars cost two decodes: the repeated picture is shared, and the invalid base64
        // and the empty text never reach the decoder.
        QCOMPARE(AvatarImages::of(&engine)->decodeCount(), 2); // the picture, the non-picture

        // Text in a theme style follows a change of theme and text scale at once.
        auto text = create(engine, window, "TavroText { text: \"Tavro\" }");
        QVERIFY(text);
        appearance.setTheme("light");
        const QColor light = text->property("color").value<QColor>();
        const int size = text->property("font").value<QFont>().pixelSize();
        appearance.setTheme("dark");
        appearance.setFontScale(1.4);
        // No event processing comes before this check, so the bindings must have updated within
        // the setter calls.
        QCOMPARE(text->property("color").value<QColor>(), theme.textColor(TavroTheme::TextStyle::BodyMedium));
        QVERIFY(text->property("color").value<QColor>() != light);
        QVERIFY(text->property("font").value<QFont>().pixelSize() > size);
        // Puts the shared appearance back to light and normal size.
        appearance.setTheme("light");
        appearance.setFontScale(1.0);

        auto name = create(engine, window, "OfficialName { name: \"官方账号\"; official: false; availableWidth: 100 }");
        QVERIFY(name);
        QQuickItem *badge = findNamed(name.get(), "officialBadge");
        QVERIFY(badge && !badge->isVisible());
        name->setProperty("official", true);
        QVERIFY(badge->isVisible());
        // Half of the 100 px available, as in the "100 px: half" row of badgeFit_data().
        QCOMPARE(badge->width(), 50.0);
        // A negative width means no limit, so the badge returns to its natural 121.66.
        name->setProperty("availableWidth", -1);
        QVERIFY(std::abs(badge->width() - 24 / 0.39453125 * 2) < 1e-6);
    }
};

// Supplies main() and runs the private slots in order. The moc include below it is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestIdentity)
#include "tst_identity.moc"

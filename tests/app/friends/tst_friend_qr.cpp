/*
 * Sends friend codes both ways: text is encoded into a symbol, painted, compressed as a PNG, and
 * the decoder must give the same text back. The helpers form that chain, so a test can stop at
 * bytes in memory or go on to a file in its own temporary folder. Inputs without a readable code
 * must end in an empty result or a named outcome.
 */
#include "friends/friend_qr.h"
#include "friends/friend_qr_decode.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;

namespace {

// The symbol drawn as a picture: `module` pixels per module, a quiet zone of four modules.
QImage picture(const QrSymbol &symbol, int module = 4)
{
    // The 8 is the quiet zone counted on both sides: a version 1 symbol of 21 modules gives (21 +
    // 8) * 4 = 116 pixels.
    const int side = (symbol.size + 8) * module;
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int row = 0; row < symbol.size; ++row) {
        for (int column = 0; column < symbol.size; ++column) {
            if (symbol.dark(row, column))
                painter.fillRect((column + 4) * module, (row + 4) * module, module, module, Qt::black);
        }
    }
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // qFail marks the test as failed but does not leave it, so the path is returned either way.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        QTest::qFail("could not write the fixture", __FILE__, __LINE__);
    return path;
}

// A BMP header announcing `width` × `height` pixels, with no pixels behind it.
QByteArray bmpHeader(qint32 width, qint32 height)
{
    // The fields are stored low byte first: a width of 10000 (0x2710) becomes the bytes 10 27 00
    // 00.
    QByteArray h(54, '\0');
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = char((v >> (8 * i)) & 0xff);
    };
    h[0] = 'B';
    h[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    h[26] = 1;
    h[28] = 24;
    return h;
}

} // namespace

class TestFriendQr : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Byte mode at level M: each version's capacity and one byte more, up to the largest.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("version");
        const QString id = QStringLiteral("tavro:add:");
        QTest::newRow("14 bytes, version 1") << (id + "abcd") << 1;
        QTest::newRow("15 bytes, version 2") << (id + "abcde") << 2;
        QTest::newRow("26 bytes, version 2") << (id + QString(16, 'x')) << 2;
        QTest::newRow("27 bytes, version 3") << (id + QString(17, 'x')) << 3;
        QTest::newRow("42 bytes, version 3") << (id + QString(32, 'x')) << 3;
        QTest::newRow("43 bytes, version 4") << (id + QString(33, 'x')) << 4;
        // Capacity counts bytes, not characters: 11 of one byte and 3 of three bytes make 20, over
        // the 14 of version 1 and within the 26 of version 2.
        QTest::newRow("UTF-8 text") << QStringLiteral("tavro:add:好友-码") << 2;
        QTest::newRow("2331 bytes, version 40") << QString(2331, 'q') << 40;
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(int, version);
        const auto symbol = encodeFriendQr(text);
        QVERIFY(symbol);
        QCOMPARE(symbol->version, version);
        QCOMPARE(symbol->size, 17 + 4 * version);
        QCOMPARE(decodeFriendQrPayload(png(picture(*symbol, version > 10 ? 3 : 4))), std::optional(text));
    }

    void tooLongForAnySymbol()
    {
        QCOMPARE(encodeFriendQr(QString(2332, 'q')).has_value(), false);
        FriendQrView view;
        view.setText(QString(2332, 'q'));
        QVERIFY(!view.drawn());
        QCOMPARE(view.moduleCount(), 0);
        // The same view must recover after a text it could not draw; 15 bytes need version 2,
        // hence 17 + 4 * 2 = 25 modules.
        view.setText("tavro:add:alice");
        QVERIFY(view.drawn());
        QCOMPARE(view.moduleCount(), 25);
    }

    void decodeRefusesWhatHoldsNoCode()
    {
        QCOMPARE(decodeFriendQrPayload({}), std::nullopt);
        QCOMPARE(decodeFriendQrPayload("not an image"), std::nullopt);
        QImage blank(64, 64, QImage::Format_ARGB32);
        blank.fill(Qt::white);
        QCOMPARE(decodeFriendQrPayload(png(blank)), std::nullopt);
        // Narrower than 8 pixels: not read at all, whatever it holds.
        QImage narrow(7, 100, QImage::Format_ARGB32);
        narrow.fill(Qt::black);
        QCOMPARE(decodeFriendQrPayload(png(narrow)), std::nullopt);
    }

    // A symbol on a transparent background (as the QR view draws it) still reads.
    void transparentBackground()
    {
        QImage image = picture(*encodeFriendQr("tavro:add:bob_1"));
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            // Light pixels become transparent black, so light and dark now differ in alpha alone;
            // a decoder that ignored alpha would see a plain black square.
            for (int x = 0; x < image.width(); ++x)
                line[x] = line[x] == qRgb(255, 255, 255) ? qRgba(0, 0, 0, 0) : line[x];
        }
        QCOMPARE(decodeFriendQrPayload(png(image)), std::optional(QString("tavro:add:bob_1")));
    }

    void readPickedFile()
    {
        using Outcome = FriendQrImageRead::Outcome;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString code = write(dir, "code.png", png(picture(*encodeFriendQr(" tavro:add:bob_1 "))));
        const QString empty = write(dir, "empty.png", {});
        const QString text = write(dir, "notes.png", "just text");
        const QString huge = write(dir, "huge.bmp", bmpHeader(10000, 10000));
        const QString big = write(dir, "big.png", {});
        QFile bigFile(big);
        QVERIFY(bigFile.resize(kMaxQrFileBytes + 1));

        // A file of zero bytes has an outcome of its own, while a missing file counts as holding
        // no code. The BMP is just 54 bytes long, so it is the announced 100 million pixels that
        // make it too large; big.png passes the file limit by one byte.
        const auto cases = {std::pair{code, Outcome::Text}, std::pair{empty, Outcome::Empty},
                            std::pair{text, Outcome::NoCode}, std::pair{huge, Outcome::TooLarge},
                            std::pair{big, Outcome::TooLarge},
                            std::pair{dir.filePath("missing.png"), Outcome::NoCode}};
        for (const auto &[path, outcome] : cases) {
            const FriendQrImageRead read = readFriendQrImageFile(path);
            QCOMPARE(read.outcome, outcome);
        }
        // The blanks encoded around the text are gone from the result.
        QCOMPARE(readFriendQrImageFile(code).text, "tavro:add:bob_1");
    }
};

QTEST_MAIN(TestFriendQr)
#include "tst_friend_qr.moc"

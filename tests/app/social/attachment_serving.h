#pragma once

#include "fake_transport.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <functional>

namespace tavro::test {

// A PNG picture of this size, in soft stripes (so that a screenshot shows it).
inline QByteArray pngPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor::fromHsv((x / 2 + y) % 360, 120, 220));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Serves `content` as the server does a download: the probe, then its ranges.
inline std::function<HttpResponse(const HttpRequest &)> rangedDownload(QByteArray content)
{
    return [content](const HttpRequest &r) {
        const QByteArray range = r.header("Range").value_or(QByteArray()).mid(6);
        const qint64 first = range.split('-').value(0).toLongLong();
        const qint64 last = range.split('-').value(1).toLongLong();
        HttpResponse reply = FakeTransport::raw(206, content.mid(first, last - first + 1), "application/octet-stream");
        reply.headers.append(
            {"Content-Range", QStringLiteral("bytes %1-%2/%3").arg(first).arg(last).arg(content.size()).toLatin1()});
        return reply;
    };
}

} // namespace tavro::test

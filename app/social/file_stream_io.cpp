#include "file_stream_io.h"

#include "core/errors.h"
#include "core/off_thread.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace tavro {

namespace {

constexpr qint64 kHashBlock = 1024 * 1024;

[[noreturn]] void readFailure(const QFile &file)
{
    throw StateError(QStringLiteral("无法读取文件：%1（%2）").arg(file.fileName(), file.errorString()));
}

void openForReading(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        readFailure(file);
}

} // namespace

LocalFileSource::LocalFileSource(QString path)
    : _path(std::move(path))
{
}

LocalFileSource::~LocalFileSource() = default;

QCoro::Task<qint64> LocalFileSource::length() const
{
    const QString path = _path;
    auto work = [path] {
        QFile file(path);
        openForReading(file);
        return file.size();
    };
    co_return co_await offThread(std::move(work));
}

QCoro::Task<QString> LocalFileSource::sha256Hex() const
{
    const QString path = _path;
    auto work = [path] {
        QFile file(path);
        openForReading(file);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QByteArray block(kHashBlock, Qt::Uninitialized);
        for (;;) {
            const qint64 n = file.read(block.data(), block.size());
            if (n < 0)
                readFailure(file);
            if (n == 0)
                break;
            hash.addData(QByteArrayView(block.constData(), n));
        }
        return QString::fromLatin1(hash.result().toHex());
    };
    co_return co_await offThread(std::move(work));
}

QCoro::Task<QByteArray> LocalFileSource::read(qint64 offset, qint64 size)
{
    if (!_file)
        _file = std::make_shared<QFile>(_path);
    std::shared_ptr<QFile> file = _file;
    auto work = [file, offset, size] {
        if (!file->isOpen())
            openForReading(*file);
        if (!file->seek(offset))
            readFailure(*file);
        QByteArray chunk(size, Qt::Uninitialized);
        qint64 got = 0;
        while (got < size) {
            const qint64 n = file->read(chunk.data() + got, size - got);
            if (n < 0)
                readFailure(*file);
            if (n == 0)
                break;
            got += n;
        }
        chunk.truncate(got);
        return chunk;
    };
    co_return co_await offThread(std::move(work));
}

} // namespace tavro

/*
 * Reads a local file for upload by handing self-contained work to offThread() and awaiting the
 * result. length() and sha256Hex() open a handle of their own on each call, while read() keeps one
 * handle across calls. That handle has a single file position, so one read() has to finish before
 * the next begins.
 */
#include "file_stream_io.h"

#include "core/errors.h"
#include "core/off_thread.h"
#include "core/sha256.h"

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
    // The work captures a copy of the path, so it does not reach into this object while it runs.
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
        Sha256 hash;
        QByteArray block(kHashBlock, Qt::Uninitialized);
        for (;;) {
            const qint64 n = file.read(block.data(), block.size());
            if (n < 0)
                readFailure(file);
            if (n == 0)
                break;
            // Only the first n bytes are hashed; the rest of the block is uninitialized or left
            // from the previous round.
            hash.addData(QByteArrayView(block.constData(), n));
        }
        return hash.hexResult();
    };
    co_return co_await offThread(std::move(work));
}

QCoro::Task<QByteArray> LocalFileSource::read(qint64 offset, qint64 size)
{
    if (!_file)
        _file = std::make_shared<QFile>(_path);
    std::shared_ptr<QFile> file = _file;
    // The last chunk's buffer is read into again once nobody else holds that chunk (the socket
    // lets go of it when it is written): fresh memory for each chunk of a large file would cost
    // a page fault per page, and those are dear.
    QByteArray buffer;
    // isDetached() is false while another QByteArray still shares the chunk; reading into it then
    // would change or copy data that its holder is using.
    if (_spare.isDetached() && _spare.capacity() >= size)
        buffer = std::exchange(_spare, QByteArray());
    auto work = [file, offset, size, buffer = std::move(buffer)]() mutable {
        if (!file->isOpen())
            openForReading(*file);
        if (!file->seek(offset))
            readFailure(*file);
        buffer.resize(size);
        qint64 got = 0;
        // A single read may return less than asked, so the loop goes on until the size is reached
        // or the file ends. With 10 bytes in the file, offset 8 and size 4, it gets 2, then 0, and
        // the buffer is cut to 2.
        while (got < size) {
            const qint64 n = file->read(buffer.data() + got, size - got);
            if (n < 0)
                readFailure(*file);
            if (n == 0)
                break;
            got += n;
        }
        buffer.truncate(got);
        // A captured variable is not moved implicitly on return; a plain return would leave the
        // closure sharing the buffer.
        return std::move(buffer);
    };
    QByteArray chunk = co_await offThread(std::move(work));
    _spare = chunk;
    co_return chunk;
}

} // namespace tavro

#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

class QFile;

namespace tavro {

// A file chosen for upload, read off the UI thread: its length, its SHA-256 read from start
// to end, and chunks at given offsets through one open handle, closed with the source. No
// more than one chunk is ever held by the source. File errors fail with StateError and a sentence.
class LocalFileSource {
public:
    explicit LocalFileSource(QString path);
    ~LocalFileSource();
    LocalFileSource(const LocalFileSource &) = delete;
    LocalFileSource &operator=(const LocalFileSource &) = delete;

    const QString &path() const { return _path; }
    QCoro::Task<qint64> length() const;
    QCoro::Task<QString> sha256Hex() const;
    // `size` bytes from `offset`, fewer only at the end of the file.
    QCoro::Task<QByteArray> read(qint64 offset, qint64 size);

private:
    QString _path;
    std::shared_ptr<QFile> _file; // opened by the first read
    QByteArray _spare;            // the last chunk read, whose buffer the next one reuses
};

} // namespace tavro

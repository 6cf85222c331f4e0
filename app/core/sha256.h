#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace tavro {

// SHA-256 through the system's crypto library, which uses the processor's SHA instructions:
// about six times the speed of QCryptographicHash, which matters for files of 100 MB that
// are hashed before they go up.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void addData(QByteArrayView bytes);
    // The digest in lower-case hexadecimal; the hash is spent afterwards.
    QString hexResult();

    static QString hex(QByteArrayView bytes);

private:
    struct Context;
    std::unique_ptr<Context> _context;
};

} // namespace tavro

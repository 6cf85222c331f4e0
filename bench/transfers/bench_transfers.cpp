// Attachments through the development chat service on loopback, in its own process so that
// only the client is measured:
// - upload of a 100 MB file (hash, 8 MiB chunks, complete, post): throughput as a ratio to a
//   plain loopback TCP copy of the same bytes in the same run, the longest stall of the UI
//   thread (how late a 16 ms timer fires), and the peak resident growth;
// - download of a 32 MiB attachment in 1 MiB ranges: the same three figures.
#include "../resident_memory.h"
#include "api/http_factory.h"
#include "auth/auth_controller.h"
#include "auth/session_store.h"
#include "diagnostics/startup_diagnostics.h"
#include "manual_clock.h"
#include "social/file_stream_io.h"
#include "social/social_controller.h"
#include "test_helpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>

using namespace tavro;
using namespace tavro::test;
using tavro::bench::residentMiB;
using tavro::bench::resetPeak;

namespace {

constexpr qint64 kUploadBytes = 100'000'000;
constexpr qint64 kDownloadBytes = 32 * 1024 * 1024;

QByteArray patterned(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 997) & 0xff);
    return bytes;
}

// Seconds to copy `bytes` bytes over a loopback TCP connection to a reader on another thread
// that discards them.
double loopbackCopySeconds(qint64 bytes)
{
    QThread reader;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    server.moveToThread(&reader);
    std::atomic<qint64> received = 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &received] {
            received += socket->readAll().size();
        });
    }, Qt::DirectConnection);
    reader.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
    socket.waitForConnected();
    const QByteArray block(8 * 1024 * 1024, 'x');
    QElapsedTimer timer;
    timer.start();
    for (qint64 sent = 0; sent < bytes;) {
        const qint64 n = std::min<qint64>(block.size(), bytes - sent);
        socket.write(block.constData(), n);
        sent += n;
        while (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(1000);
    }
    while (received < bytes)
        QThread::usleep(200);
    const double seconds = timer.nsecsElapsed() / 1e9;
    socket.close();
    reader.quit();
    reader.wait();
    return seconds;
}

// How late a 16 ms timer on this thread fires while the transfer runs: the longest time the
// UI thread could not draw a frame.
struct StallProbe {
    static constexpr qint64 kFrameNs = 16'000'000;
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    StallProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(16);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last - kFrameNs);
            last = now;
        });
        clock.start();
        timer.start();
    }
    double worstMs() const { return std::max<qint64>(worst, 0) / 1e6; }
};

// Runs `task` in this thread's event loop, as the application does, until it ends.
template <typename T>
QCoro::Task<void> finishThenQuit(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out, QEventLoop *loop)
{
    co_await observeInto(std::move(task), out);
    loop->quit();
}

struct Figures {
    double seconds = 0;
    double stallMs = 0;
    double peakGrowthMiB = 0;
};

template <typename T>
Figures measure(QCoro::Task<T> (*start)(SocialController *, QString), SocialController *social, QString arg, T *out)
{
    resetPeak();
    const double before = residentMiB("VmRSS:");
    Figures f;
    QElapsedTimer timer;
    StallProbe probe;
    timer.start();
    auto done = std::make_shared<Outcome<T>>();
    QEventLoop loop;
    QTimer::singleShot(600'000, &loop, [&loop] {
        std::printf("still running after 10 minutes\n");
        loop.quit();
    });
    finishThenQuit(start(social, std::move(arg)), done, &loop);
    if (!done->done)
        loop.exec();
    f.seconds = timer.nsecsElapsed() / 1e9;
    f.stallMs = probe.worstMs();
    f.peakGrowthMiB = residentMiB("VmHWM:") - before;
    if (done->error)
        std::printf("failed: %s\n", qPrintable(errorText(done->error)));
    else if (out)
        *out = *done->value;
    return f;
}

QCoro::Task<bool> upload(SocialController *social, QString path)
{
    co_return co_await social->sendLocalFile(path, QStringLiteral("big.bin"), QStringLiteral("file"),
                                             QStringLiteral("application/octet-stream"));
}

QCoro::Task<QByteArray> download(SocialController *social, QString attachmentId)
{
    DownloadOptions options;
    options.maxMemoryBytes = 64 * 1024 * 1024;
    co_return co_await social->downloadAttachment(attachmentId, options);
}

// What bounds a transfer besides the network: the hash pass over the file that must precede
// an upload (its SHA-256 is named when the upload is created), and fresh memory for a download
// that is held whole (the kernel zeroes every page on first touch).
void reportBounds(const QString &uploadPath)
{
    LocalFileSource source(uploadPath);
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(source.sha256Hex());
    const double hashSeconds = timer.nsecsElapsed() / 1e9;
    timer.restart();
    QByteArray fresh(kDownloadBytes, Qt::Uninitialized);
    for (qint64 i = 0; i < fresh.size(); i += 4096)
        fresh[i] = 1;
    const double touchSeconds = timer.nsecsElapsed() / 1e9;
    std::printf("bounds: SHA-256 pass over the 100 MB file %6.1f MB/s (%.0f ms); first touch of "
                "32 MiB %6.1f MB/s (%.0f ms)\n",
                kUploadBytes / hashSeconds / 1e6, hashSeconds * 1e3, kDownloadBytes / touchSeconds / 1e6,
                touchSeconds * 1e3);
}

// The fastest of three plain copies: the machine is shared, and the copy is the yardstick.
double bestCopySeconds(qint64 bytes)
{
    double best = loopbackCopySeconds(bytes);
    for (int i = 0; i < 2; ++i)
        best = std::min(best, loopbackCopySeconds(bytes));
    return best;
}

// `allowedMiB`: what the transfer may hold by design (two chunks of an upload; a download's
// result and two ranges).
void report(const char *name, qint64 bytes, const Figures &f, double copySeconds, double allowedMiB)
{
    const double rate = bytes / f.seconds / 1e6;
    const double copyRate = bytes / copySeconds / 1e6;
    std::printf("%-26s %6.1f MB/s  plain copy %7.1f MB/s  ratio %5.1f %%  worst UI stall %5.1f ms  "
                "peak growth %5.1f MiB (allowed %4.1f)\n",
                name, rate, copyRate, 100 * rate / copyRate, f.stallMs, f.peakGrowthMiB, allowedMiB);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    usePrivateHome(home.path());

    QProcess server;
    // The service keeps every upload in memory; huge pages spare it a page fault per 4 KiB of
    // that, which on a virtual machine costs more than the copy. Its own cost, not the client's.
    QProcessEnvironment serverEnvironment = QProcessEnvironment::systemEnvironment();
    serverEnvironment.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.hugetlb=1"));
    server.setProcessEnvironment(serverEnvironment);
    server.start(QStringLiteral(TAVRO_DEV_SERVER), {QStringLiteral("--seed")});
    if (!server.waitForReadyRead(10'000)) {
        std::printf("the development server did not start\n");
        return 1;
    }
    QString apiBase;
    while (apiBase.isEmpty() && server.waitForReadyRead(5000) | server.canReadLine()) {
        const QString line = QString::fromUtf8(server.readLine()).trimmed();
        if (line.startsWith(u"api_base="))
            apiBase = line.mid(9);
    }

    ManualClock clock; // time limits stay far away; the network runs on its own
    StartupDiagnostics diagnostics{&clock};
    AuthController auth(AuthController::Dependencies{apiBase, createHttpClient(), &clock, nullptr, &diagnostics});
    if (!QCoro::waitFor(auth.login(QStringLiteral("alice"), QStringLiteral("tavro123")))) {
        std::printf("sign-in failed\n");
        return 1;
    }
    SocialController social(auth, nullptr,
                            SocialController::Dependencies{&clock, home.path() + "/drafts", home.path(), &diagnostics});
    QCoro::waitFor(social.refreshLists());
    QCoro::waitFor(social.openConversation(QStringLiteral("demo"), QStringLiteral("Brian")));

    const QString bigPath = home.filePath(QStringLiteral("big.bin"));
    {
        QFile file(bigPath);
        file.open(QIODevice::WriteOnly);
        const QByteArray block = patterned(kUploadBytes / 10);
        for (int i = 0; i < 10; ++i)
            file.write(block);
    }
    std::printf("loopback, development chat service in its own process\n");
    {
        // The same probe with nothing running: what the machine itself (other processes on
        // the same cores) makes the UI thread wait.
        StallProbe idle;
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        std::printf("idle for 1 s: worst UI stall %.1f ms\n", idle.worstMs());
    }
    bool sent = false;
    const Figures up = measure<bool>(&upload, &social, bigPath, &sent);
    reportBounds(bigPath);
    report(sent ? "upload 100 MB" : "upload 100 MB (FAILED)", kUploadBytes, up, bestCopySeconds(kUploadBytes), 16);

    // A 32 MiB file to download: sent first, then fetched back in ranges.
    const QString mediumPath = home.filePath(QStringLiteral("medium.bin"));
    {
        QFile file(mediumPath);
        file.open(QIODevice::WriteOnly);
        file.write(patterned(kDownloadBytes));
    }
    QCoro::waitFor(upload(&social, mediumPath));
    QString attachmentId;
    for (const ChatMessage &m : social.thread()->messages()) {
        if (m.attachment() && m.attachment()->sizeBytes() == kDownloadBytes)
            attachmentId = m.attachment()->id();
    }
    QByteArray got;
    const Figures down = measure<QByteArray>(&download, &social, attachmentId, &got);
    report(got.size() == kDownloadBytes ? "download 32 MiB in ranges" : "download 32 MiB (FAILED)", kDownloadBytes,
           down, bestCopySeconds(kDownloadBytes), 32 + 2);

    social.dispose();
    server.terminate();
    server.waitForFinished();
    return 0;
}

// The own profile: avatar preparation with its limits, reading the picked file, and the page's
// save states against the account controller over a scripted server.

#include "auth_fixture.h"
#include "core/errors.h"
#include "me/own_profile.h"
#include "me/profile_bytes_io.h"

#include <QBuffer>
#include <QImageReader>

using namespace tavro;
using namespace tavro::test;

namespace {

// Saves into memory, so no file is needed. PNG loses nothing, which the exact colour checks
// further down rely on.
QByteArray encoded(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A picture of noise, so that its compressed pixels are large enough to cut in half.
QByteArray noisyPng(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // A fixed seed gives the same picture on each run, and with it the same place for the cut.
    quint32 state = 12345;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on
            // each platform.
            state = state * 1664525u + 1013904223u;
            // The shift leaves the upper 24 bits for red, green and blue; the low bits of such a
            // generator vary the least.
            image.setPixel(x, y, state >> 8);
        }
    }
    return encoded(image);
}

QByteArray solidPng(QSize size)
{
    // One bit per pixel and a single colour keep even 4000 × 4000 small, so a large picture meets
    // the pixel limit and not the file limit.
    QImage image(size, QImage::Format_Mono);
    image.fill(1);
    return encoded(image);
}

// 1000 × 500: a red band 250 px wide on each side of a blue centre square.
QByteArray bandedPng()
{
    QImage image(1000, 500, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 500; ++y) {
        // Columns 250 to 749 are 500 wide, as wide as the picture is high.
        for (int x = 250; x < 750; ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    }
    image.setPixel(250, 0, qRgb(0, 255, 0)); // the centre square's corners
    image.setPixel(749, 499, qRgb(0, 255, 0));
    return encoded(image);
}

// Returns the message of a StateError, or an empty text when the picture was accepted. Another
// kind of exception is not caught and fails the test.
QString failureOf(const QByteArray &bytes)
{
    try {
        prepareProfileAvatar(bytes);
    } catch (const StateError &e) {
        return e.message();
    }
    return QString();
}

// Stands in for the file chooser. An empty next means that the user cancelled, and failing makes
// the chooser itself break.
struct FakePicker final : ImagePicker {
    std::optional<PickedImage> next;
    bool failing = false;
    int calls = 0;
    QCoro::Task<std::optional<PickedImage>> pickImage() override
    {
        ++calls;
        // Thrown inside a coroutine, so the error is kept in the task and reaches the caller when
        // it awaits the result.
        if (failing)
            throw StateError(QStringLiteral("无法打开文件选择"));
        // Returns a copy, so the same choice stays set for further calls.
        co_return next;
    }
};

// The profile route of a server that applies saves: each PATCH becomes the new profile with
// its mutation id as the revision, unless the test says to lose the reply.
struct ProfileServer {
    AuthFixture &f;
    // The revision r1 is what the first save has to name.
    QJsonObject profile{{"display_name", "Alice"}, {"revision", "r1"}};
    bool loseReply = false;
    // Only matters together with loseReply: true means that the server saved and the answer went
    // missing, false that the save never took effect.
    bool applyLost = true;
    // Each PATCH body is recorded before it is judged, so refused saves are listed as well.
    QList<QJsonObject> saves;

    explicit ProfileServer(AuthFixture &fixture) : f(fixture)
    {
        // The handlers capture this, so the object must stay at its address and alive for as long
        // as requests may come in.
        f.routes["GET /auth/profile"] = [this](const HttpRequest &) { return FakeTransport::json(200, profile); };
        f.routes["PATCH /auth/profile"] = [this](const HttpRequest &r) -> std::optional<HttpResponse> {
            const QJsonObject body = AuthFixture::bodyOf(r);
            saves.append(body);
            // A save has to name the revision it was based on. If the profile has moved on since,
            // nothing is changed and the answer is a conflict.
            if (body.value("revision") != profile.value("revision"))
                return FakeTransport::json(409, {{"error", QJsonObject{{"code", "conflict"}, {"message", "资料已被修改"}}}});
            if (!loseReply || applyLost) {
                // Using the mutation id as the new revision lets a client that missed the reply
                // recognise its own save when it reads the profile again.
                profile = {{"display_name", body.value("display_name")}, {"revision", body.value("mutation_id")}};
                if (body.contains("avatar_png"))
                    profile.insert("avatar_png", body.value("avatar_png"));
            }
            // Sent after the change was applied or skipped, so the client sees the same 503 in
            // both cases and cannot tell them apart.
            if (loseReply)
                return FakeTransport::json(503, {{"error", "unavailable"}});
            return FakeTransport::json(200, profile);
        };
    }
};

} // namespace

// Runs the avatar functions on generated pictures and OwnProfileState on a signed-in session. The
// session's profile requests go to a ProfileServer, which keeps one profile and its revision. A
// save travels from the page through the account controller to that server, and the tests choose
// whether it is applied, refused or left without a reply. Saving and staleness both hinge on the
// revision: a save names the one the page was based on, and a newer one marks the page stale.
class TestOwnProfile : public QObject {
    Q_OBJECT

    struct Page {
        AuthFixture f;
        std::unique_ptr<ProfileServer> server;
        // Shared with the state, so a test can change the next choice after the page has been
        // opened.
        std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();
        std::unique_ptr<OwnProfileState> state;
        // A spy is tied to one sender, so open() makes a new one for each state and its count
        // starts at 0 again.
        std::unique_ptr<QSignalSpy> closes;
        QTemporaryDir files;

        Page()
        {
            f.signIn();
            // The routes have to be in place before open(), which starts the first read of the
            // profile.
            server = std::make_unique<ProfileServer>(f);
            open();
        }
        // Replaces the page over the same session and server: a second call gives a page without a
        // draft, while the saved profile stays.
        void open()
        {
            state = std::make_unique<OwnProfileState>();
            state->setPicker(picker);
            closes = std::make_unique<QSignalSpy>(state.get(), &OwnProfileState::closeRequested);
            // Comes last because it starts the read; the picker and the spy are connected by then.
            state->setAuth(f.auth.get());
            QTRY_VERIFY(!state->loading());
        }
        // Another device saves a new profile, and this client reads it.
        void changedElsewhere(const QString &name, const QString &revision)
        {
            // Written straight into the server, not as a PATCH, so saves still holds only what
            // this client sent.
            server->profile = {{"display_name", name}, {"revision", revision}};
            auto read = observe(f.auth->reloadProfile());
            QTRY_VERIFY(read->done);
        }
        // The name is the byte count, so files used side by side in one test must differ in size.
        // Leaving the function closes the file, which puts its content on disk before the path is
        // used.
        QString file(const QByteArray &bytes)
        {
            const QString path = files.filePath(QString::number(bytes.size()));
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
            return path;
        }
    };

private Q_SLOTS:
    void prepareLimits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure");
        const QByteArray small = solidPng(QSize(10, 10));
        // 5,242,880 is 5 × 1024 × 1024 and is still allowed. The zero bytes come after the end of
        // the PNG data, so the picture can be read as before.
        QTest::newRow("exactly 5 MB") << small + QByteArray(5'242'880 - small.size(), '\0') << QString();
        QTest::newRow("one byte more") << small + QByteArray(5'242'881 - small.size(), '\0') << "头像图片不能超过 5 MB";
        QTest::newRow("16,000,000 px") << solidPng(QSize(4000, 4000)) << QString();
        // 4001 × 4000 is 16,004,000 pixels, just above the 16,000,000 of the row before.
        QTest::newRow("one column more") << solidPng(QSize(4001, 4000)) << "请选择不超过 1600 万像素的图片";
        // Without a known format there is no size to check, and the answer is the pixel limit's
        // text, not the one for unreadable pictures.
        QTest::newRow("no known format") << QByteArray("just some text, no picture") << "请选择不超过 1600 万像素的图片";
        QTest::newRow("empty") << QByteArray() << "请选择不超过 1600 万像素的图片";
        const QByteArray noisy = noisyPng(QSize(300, 300));
        // The first half still holds the header with 300 × 300, so both limits pass and the
        // failure comes from decoding the pixels.
        QTest::newRow("header fine, pixels cut short") << noisy.left(noisy.size() / 2) << "无法读取该图片";
    }
    void prepareLimits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        QCOMPARE(failureOf(bytes), failure);
    }

    // The centre square scaled to 256 × 256, three channels, whatever came in.
    void prepareCentreSquare()
    {
        const QByteArray out = prepareProfileAvatar(bandedPng());
        QBuffer buffer;
        buffer.setData(out);
        buffer.open(QIODevice::ReadOnly);
        // The format is read from the bytes, since QImage::fromData would load other formats just
        // as well.
        QCOMPARE(QImageReader::imageFormat(&buffer), QByteArray("png"));
        const QImage image = QImage::fromData(out);
        QCOMPARE(image.size(), QSize(256, 256));
        QVERIFY(!image.hasAlphaChannel());
        QCOMPARE(image.pixelColor(128, 128), QColor(Qt::blue));
        // The green mark is a single pixel. Finding it pure in the corner shows that the cut
        // starts exactly at column 250 and that pixels are picked, not averaged with their blue
        // neighbours.
        QCOMPARE(image.pixelColor(0, 0), QColor(0, 255, 0));
        QCOMPARE(image.pixelColor(255, 255), QColor(0, 255, 0));
        // One column too many on the right would bring in the red band here.
        QCOMPARE(image.pixelColor(255, 128), QColor(Qt::blue));

        // Transparent input must come out without an alpha channel too. Which colour replaces the
        // transparency is left open.
        QImage clear(300, 200, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        const QImage flattened = QImage::fromData(prepareProfileAvatar(encoded(clear)));
        QCOMPARE(flattened.size(), QSize(256, 256));
        QVERIFY(!flattened.hasAlphaChannel());
    }

    void readsThePickedFile()
    {
        QTemporaryDir dir;
        // The content is no picture: reading the file checks only its length and leaves decoding
        // to the avatar preparation.
        auto write = [&dir](const QString &name, qint64 size) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(size, 'x'));
            return file.fileName();
        };
        // The limit itself is allowed. The result is checked without waiting, so the read has to
        // finish within the call.
        auto exact = observe(profileBytes({"a.png", "image/png", write("a.png", kMaxAvatarFileBytes)}));
        QVERIFY(exact->done && exact->value && exact->value->size() == kMaxAvatarFileBytes);
        auto over = observe(profileBytes({"b.png", "image/png", write("b.png", kMaxAvatarFileBytes + 1)}));
        QVERIFY(over->done && !over->value);
        // errorText() puts "Bad state: " before a StateError's message; the page shows the message
        // without it.
        QCOMPARE(errorText(over->error), QStringLiteral("Bad state: 头像图片不能超过 5 MB"));
        auto missing = observe(profileBytes({"c.png", "image/png", dir.filePath("c.png")}));
        QVERIFY(missing->done && !missing->value);
    }

    void opensWithTheProfile()
    {
        Page p;
        QCOMPARE(p.state->name(), QStringLiteral("Alice"));
        QCOMPARE(p.state->baseRevision(), std::optional<QString>("r1"));
        QVERIFY(p.state->canSave() && p.state->canChoose());
        QVERIFY(p.state->message().isNull());
        QCOMPARE(p.state->publicIdLine(), QStringLiteral("用户 ID：alice"));
    }

    // A failed first read leaves only the name and the reload usable.
    void failedFirstRead()
    {
        // Not a Page, because that installs a working profile route and reads from it before the
        // test could make the read fail.
        AuthFixture f;
        f.signIn();
        f.reply("GET /auth/profile", 500, {{"error", "down"}});
        OwnProfileState state;
        state.setAuth(f.auth.get());
        QTRY_VERIFY(!state.loading());
        // Without a revision there is nothing to base a save on, which is why saving is off below
        // and the reload is offered.
        QVERIFY(!state.baseRevision());
        QVERIFY(!state.message().isEmpty());
        QVERIFY(!state.canSave() && !state.canChoose() && state.showResolve());
    }

    void savesAndCloses()
    {
        Page p;
        p.state->setName("  Alice Liddell ");
        p.state->save();
        QTRY_COMPARE(p.closes->count(), 1);
        QCOMPARE(p.server->saves.last().value("display_name").toString(), QStringLiteral("Alice Liddell"));
        // Without a new avatar the key is left out of the body, not sent empty.
        QVERIFY(!p.server->saves.last().contains("avatar_png"));
        QCOMPARE(p.f.auth->profileSaveState(), AuthController::ProfileSaveState::Confirmed);
    }

    void blankNameDoesNothing()
    {
        Page p;
        p.state->setName("   ");
        // The button stays on for a blank name. It is save() that stops, with no request and no
        // change of state.
        QVERIFY(p.state->canSave());
        p.state->save();
        QCoreApplication::processEvents();
        QVERIFY(p.server->saves.isEmpty());
        QVERIFY(!p.state->saving());
    }

    // The server applied the save but the reply was lost: the page keeps the draft, the save
    // button stays off, and the reload without a dialog confirms it.
    void uncertainThenConfirmed()
    {
        Page p;
        // applyLost keeps its default, so the server already holds the new name when the 503
        // arrives.
        p.server->loseReply = true;
        p.state->setName("Alicia");
        p.state->save();
        QTRY_VERIFY(!p.state->saving());
        QCOMPARE(p.closes->count(), 0);
        QVERIFY(p.state->awaitingConfirmation());
        QCOMPARE(p.state->message(), QStringLiteral("提交结果尚未确认；连接恢复后将读取核对，不会自动重复保存"));
        QVERIFY(!p.state->canSave());
        QCOMPARE(p.state->name(), QStringLiteral("Alicia"));
        QSignalSpy dialog(p.state.get(), &OwnProfileState::resolveDialogRequested);
        // The read finds the save's own mutation id as the revision, which settles the question
        // without asking the user.
        p.state->resolve();
        QTRY_COMPARE(p.state->message(), QStringLiteral("已确认保存，可以返回"));
        QCOMPARE(dialog.count(), 0);
    }

    // The same, but the server never applied it: the page says the same save may be sent again,
    // and sending it resends the identical body.
    void uncertainThenRetryable()
    {
        Page p;
        p.server->loseReply = true;
        // The server stays on r1, so the second save can still name that revision without a
        // conflict.
        p.server->applyLost = false;
        p.state->setName("Alicia");
        p.state->save();
        QTRY_VERIFY(!p.state->saving());
        p.state->resolve();
        QTRY_COMPARE(p.state->message(), QStringLiteral("尚未观察到保存，可安全重试同一提交"));
        QVERIFY(p.state->canSave());
        p.server->loseReply = false;
        p.state->save();
        QTRY_COMPARE(p.closes->count(), 1);
        QCOMPARE(p.server->saves.size(), 2);
        // The bodies match down to the mutation id, so the retry is the same save and not a new
        // one.
        QCOMPARE(p.server->saves.at(0), p.server->saves.at(1));
    }

    // A change made elsewhere marks the page stale and blocks saving until the reload; keeping
    // the draft keeps the typed name and the chosen avatar on the newest revision, reloading
    // replaces both.
    void staleKeepOrReload()
    {
        Page p;
        const QString photo = p.file(bandedPng());
        p.picker->next = PickedImage{"photo.png", "image/png", photo};
        QSignalSpy preview(p.state.get(), &OwnProfileState::previewReady);
        p.state->choose();
        QTRY_COMPARE(preview.count(), 1);
        // Only now does the prepared picture become part of the draft; previewReady alone leaves
        // the draft as it was.
        p.state->usePreview(true);
        QVERIFY(p.state->draftAvatar());
        p.state->setName("Draft name");

        p.changedElsewhere("Elsewhere", "r2");
        QVERIFY(p.state->stale());
        QVERIFY(!p.state->canSave() && p.state->showResolve());
        // Called past the switched-off button, to show that save() itself holds back while the
        // page is stale.
        p.state->save();
        QVERIFY(p.server->saves.isEmpty());

        QSignalSpy dialog(p.state.get(), &OwnProfileState::resolveDialogRequested);
        // There is a draft that could be lost, so this only asks. Nothing is read or replaced
        // until resolveWith() brings the answer.
        p.state->resolve();
        QCOMPARE(dialog.count(), 1);
        p.state->resolveWith(OwnProfileState::ResolveAnswer::KeepDraft);
        QTRY_VERIFY(!p.state->loading());
        QVERIFY(!p.state->stale());
        QCOMPARE(p.state->baseRevision(), std::optional<QString>("r2"));
        QCOMPARE(p.state->name(), QStringLiteral("Draft name"));
        QVERIFY(p.state->draftAvatar());
        p.state->save();
        QTRY_COMPARE(p.closes->count(), 1);
        QCOMPARE(p.server->saves.last().value("revision").toString(), QStringLiteral("r2"));
        // The avatar travels as Base64 text of the prepared bytes, not of the file that was
        // picked.
        QCOMPARE(p.server->saves.last().value("avatar_png").toString(), QString::fromLatin1(p.state->draftAvatar()->toBase64()));

        p.open();
        p.changedElsewhere("Other", "r3");
        QVERIFY(p.state->stale());
        p.state->setName("typed");
        // The answer is given directly, without resolve() and its dialog before it.
        p.state->resolveWith(OwnProfileState::ResolveAnswer::ReloadProfile);
        QTRY_VERIFY(!p.state->loading());
        QCOMPARE(p.state->name(), QStringLiteral("Other"));
        QVERIFY(!p.state->draftAvatar() && !p.state->stale());
    }

    // Cancelling the chooser or the preview changes nothing; avatar problems leave the draft
    // and show their reason.
    void choosingAnAvatar()
    {
        Page p;
        p.picker->next.reset();
        p.state->choose();
        // Cancelling leaves no visible change to wait for, so the event loop is run once by hand.
        QCoreApplication::processEvents();
        QCOMPARE(p.picker->calls, 1);
        QVERIFY(!p.state->draftAvatar() && p.state->message().isNull());

        // The bytes are no picture either, but the size is checked first and so gives the reason.
        p.picker->next = PickedImage{"big.png", "image/png", p.file(QByteArray(kMaxAvatarFileBytes + 1, 'x'))};
        p.state->choose();
        QTRY_COMPARE(p.state->message(), QStringLiteral("头像图片不能超过 5 MB"));
        // Small enough to be read, so this one fails later, when the avatar is prepared.
        p.picker->next = PickedImage{"notes.png", "image/png", p.file("not a picture")};
        p.state->choose();
        QTRY_COMPARE(p.state->message(), QStringLiteral("请选择不超过 1600 万像素的图片"));
        p.picker->failing = true;
        p.state->choose();
        QTRY_COMPARE(p.state->message(), QStringLiteral("无法打开文件选择"));
        p.picker->failing = false;

        p.picker->next = PickedImage{"photo.png", "image/png", p.file(bandedPng())};
        QSignalSpy preview(p.state.get(), &OwnProfileState::previewReady);
        p.state->choose();
        QTRY_COMPARE(preview.count(), 1);
        QVERIFY(!p.state->previewAvatarText().isEmpty());
        // Declining drops the preview as well as keeping it out of the draft.
        p.state->usePreview(false);
        QVERIFY(!p.state->draftAvatar());
        QVERIFY(p.state->previewAvatarText().isEmpty());
    }

    // A refused save keeps the draft: a 409 marks the page stale until the reload, any other
    // refusal shows the controller's line and lets the user save again.
    void refusedSaves_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stale");
        QTest::newRow("conflict") << 409 << true;
        QTest::newRow("rejected") << 400 << false;
    }
    void refusedSaves()
    {
        QFETCH(int, status);
        QFETCH(bool, stale);
        Page p;
        // Takes the place of the server's own PATCH handler. Both rows send the same body, so the
        // status alone makes the difference.
        p.f.reply("PATCH /auth/profile", status, {{"error", QJsonObject{{"code", "refused"}, {"message", "名称不可用"}}}});
        p.state->setName("Taken");
        p.state->save();
        QTRY_VERIFY(!p.state->saving());
        QCOMPARE(p.closes->count(), 0);
        QCOMPARE(p.state->name(), QStringLiteral("Taken"));
        QCOMPARE(p.state->stale(), stale);
        QCOMPARE(p.state->canSave(), !stale);
        QCOMPARE(p.state->message(), p.f.auth->profileError());
        QVERIFY(!p.state->message().isEmpty());
        // A refusal is a definite answer, unlike a lost reply, so there is nothing left to
        // confirm.
        QVERIFY(!p.state->awaitingConfirmation());
    }

    // A save still running when the page goes completes in the controller; the page is gone.
    void closingDuringASave()
    {
        Page p;
        // Keeps the request open, so the page can be destroyed while the save is still running.
        p.f.hold("PATCH /auth/profile");
        p.state->setName("Later");
        p.state->save();
        QVERIFY(p.state->saving());
        p.state.reset();
        // The reply names the pending save's mutation id as its revision, as the scripted server
        // would, so that the controller can match it to the save.
        p.f.transport->answer(p.f.transport->openCount() - 1,
                              FakeTransport::json(200, {{"display_name", "Later"},
                                                        {"revision", p.f.auth->pendingProfile()->value("mutation_id")}}));
        QTRY_COMPARE(p.f.auth->profileSaveState(), AuthController::ProfileSaveState::Confirmed);
        QCOMPARE(p.f.auth->displayName(), QStringLiteral("Later"));
    }
};

QTEST_MAIN(TestOwnProfile)
#include "tst_own_profile.moc"

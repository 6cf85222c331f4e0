/*
 * Tests how PushRegistrar moves between idle and unsupported, and how disable() runs the backend's
 * two clean-up calls. No event loop is run: tasks go as far as they can when called, and resolving
 * the gate resumes the waiting one on the spot, so checks can follow directly. One test uses a
 * backend without push, the others a recording one whose first clean-up can be held open.
 */
#include "core/completion.h"
#include "push/push_registrar.h"
#include "test_helpers.h"

#include <QTest>

using namespace tavro;
using tavro::test::observe;

namespace {

// A backend that records its clean-up calls; `gate`, when set, holds the first one open.
class RecordingPush final : public RemotePush {
public:
    // A name is added when its call starts, before any wait, so a call that is held open is
    // already listed.
    QStringList calls;
    std::shared_ptr<Completion<void>> gate;
    bool apiGiven = false;

    QCoro::Task<void> unsubscribe() override
    {
        calls << QStringLiteral("unsubscribe");
        if (gate)
            co_await gate->wait();
    }
    // Notes only whether a usable request function was passed. The co_return makes this a
    // coroutine, as it awaits nothing.
    QCoro::Task<void> unregister(PushApi api) override
    {
        calls << QStringLiteral("unregister");
        apiGiven = bool(api);
        co_return;
    }
};

// Answers with an empty object at once, so no test reaches the network.
QCoro::Task<QJsonObject> noRequest(HttpMethod, QString, std::optional<QJsonObject>)
{
    co_return QJsonObject();
}

// The flag is set only after the whole task has ended, so it stays false while a clean-up is held
// at the gate.
QCoro::Task<void> markDone(QCoro::Task<void> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

const QString unsupported = QStringLiteral("unsupported");
const QString unsupportedText = QStringLiteral("当前环境不支持远程推送。");

} // namespace

class TestPushRegistrar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusAndMessageFollowTheSession()
    {
        PushRegistrar registrar(std::make_shared<NoRemotePush>(), noRequest);
        QCOMPARE(registrar.status(), QStringLiteral("idle"));
        QCOMPARE(registrar.message(), QString());

        // The task returns the new status as its value, and message() changes with it.
        QCOMPARE(observe(registrar.syncSilently())->value, std::optional(unsupported));
        QCOMPARE(registrar.message(), unsupportedText);

        bool disabled = false;
        markDone(registrar.disable(), &disabled);
        QVERIFY(disabled);
        // Disabling clears both the status and its text, and the enable() below shows that the
        // registrar can be used again afterwards.
        QCOMPARE(registrar.status(), QStringLiteral("idle"));
        QCOMPARE(registrar.message(), QString());

        QCOMPARE(observe(registrar.enable())->value, std::optional(unsupported));
        QCOMPARE(registrar.message(), unsupportedText);
        QVERIFY(!registrar.subscription());
    }

    void disableAwaitsBothCleanUpsInTurn()
    {
        auto backend = std::make_shared<RecordingPush>();
        backend->gate = Completion<void>::create();
        PushRegistrar registrar(backend, noRequest);
        observe(registrar.enable());

        bool disabled = false;
        markDone(registrar.disable(), &disabled);
        // Unregister has not started while unsubscribe is still waiting; running both at once
        // would list two names here.
        QCOMPARE(backend->calls, QStringList{"unsubscribe"});
        QVERIFY(!disabled);
        // The old status stays until the clean-up is over.
        QCOMPARE(registrar.status(), unsupported);

        backend->gate->resolve();
        QCOMPARE(backend->calls, QStringList({"unsubscribe", "unregister"}));
        QVERIFY(backend->apiGiven);
        QVERIFY(disabled);
        QCOMPARE(registrar.status(), QStringLiteral("idle"));
    }

    void disableOutlivesItsRegistrar()
    {
        auto backend = std::make_shared<RecordingPush>();
        backend->gate = Completion<void>::create();
        // Declared outside the block because the task writes to it after the registrar is gone.
        bool disabled = false;
        {
            PushRegistrar registrar(backend, noRequest);
            // The registrar is destroyed while unsubscribe is held, so the rest of disable() has
            // to work from what the task itself keeps, including the request function it passes to
            // unregister.
            markDone(registrar.disable(), &disabled);
        }
        backend->gate->resolve();
        QCOMPARE(backend->calls, QStringList({"unsubscribe", "unregister"}));
        QVERIFY(disabled);
    }
};

QTEST_GUILESS_MAIN(TestPushRegistrar)
#include "tst_push_registrar.moc"

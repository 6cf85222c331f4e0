// A stand-in for the application library: exports the entry the engine calls, mounts one item
// into the root, answers "ping" on the channel "fixture.echo", and keeps the context for the
// test to inspect. Given the argument "--fail" it refuses to start.

#include <fenra/app_context.h>
#include <fenra/method_channel.h>

#include <QQuickItem>

#include <memory>

namespace {
fenra::AppContext lastContext;
std::unique_ptr<fenra::MethodChannel> echo;
} // namespace

extern "C" Q_DECL_EXPORT int fenra_app_main(const fenra::AppContext *context)
{
    if (context->arguments.contains(QStringLiteral("--fail")))
        return 3;
    lastContext = *context;
    auto *root = new QQuickItem(context->rootItem);
    root->setObjectName(QStringLiteral("fixtureRoot"));
    echo = std::make_unique<fenra::MethodChannel>(context->messenger, QStringLiteral("fixture.echo"));
    echo->setMethodCallHandler([](const fenra::MethodCall &call, const fenra::MethodResult &result) {
        if (call.method() == QLatin1String("ping"))
            result.success(call.arguments());
        else
            result.notImplemented();
    });
    return 0;
}

extern "C" Q_DECL_EXPORT const fenra::AppContext *fixture_context()
{
    return &lastContext;
}

/*
 * Checks how a MethodChannel replies with and without a handler, and which listeners an event
 * reaches. Handlers and the event bus outlive a single test, so cleanup clears both after each
 * one.
 */
#include <QCoroTask>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTimer>

#include "await.h"
#include "core/event_bus.h"
#include "core/method_channel.h"
#include "test_main.h"

using namespace quibbet;
using quibbet::test::await;

namespace {

struct Ping {
    int n;
};
struct Other {};

}  // namespace

class TestChannels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() {
        MethodChannel::resetAll();
        eventBus().reset();
    }

    void unregisteredChannelIsNotAnUnknownMethod() {
        const MethodChannel channel("screen_recorder");
        QCOMPARE(await(channel.invokeMethod("startRecording")).kind(), MethodReply::Kind::NoHandler);

        // Echoes its arguments for one method and refuses the rest, so a missing method can be
        // told from a missing handler.
        channel.setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodReply> {
            if (call.method == "echo") {
                co_return MethodReply::success(call.arguments);
            }
            co_return MethodReply::notImplemented();
        });
        QCOMPARE(await(channel.invokeMethod("startRecording")).kind(), MethodReply::Kind::NotImplemented);
        const MethodReply echo = await(channel.invokeMethod("echo", 42));
        QVERIFY(echo.isSuccess());
        QCOMPARE(echo.value(), QVariant(42));
        // Another name is another channel.
        QCOMPARE(await(MethodChannel("desktop_email").invokeMethod("echo")).kind(),
                 MethodReply::Kind::NoHandler);

        // An empty handler unregisters the channel.
        channel.setMethodCallHandler({});
        QCOMPARE(await(channel.invokeMethod("echo")).kind(), MethodReply::Kind::NoHandler);
    }

    void handlerReplacedDuringACallFinishesThatCall() {
        const MethodChannel channel("slow");
        // The tag lives in the lambda, not in the coroutine's frame. Reading it after the wait
        // works only if the lambda is kept alive until the call ends, though the handler has been
        // cleared meanwhile.
        channel.setMethodCallHandler([tag = QString("first")](MethodCall) -> QCoro::Task<MethodReply> {
            QTimer timer;
            timer.start(20);
            co_await timer;
            co_return MethodReply::success(tag);
        });
        auto pending = channel.invokeMethod("go");
        channel.setMethodCallHandler({});
        QCOMPARE(await(std::move(pending)).value().toString(), QString("first"));
    }

    void eventBusDeliversOnlyLaterEventsOfTheType() {
        eventBus().send(Ping{1});  // before anyone listens: not replayed
        QObject context;
        QList<int> seen;
        // Ping 1 came too early and Other is a different type, which leaves 2 and 3 in sending
        // order.
        eventBus().subscribe<Ping>(&context, [&](const Ping& p) { seen.append(p.n); });
        eventBus().send(Ping{2});
        eventBus().send(Other{});
        eventBus().send(Ping{3});
        QCOMPARE(seen, (QList<int>{2, 3}));
    }

    void eventBusListenerEndsWithItsContextOrUnsubscribe() {
        int calls = 0;
        // Held by pointer so that the test can destroy it between two events.
        auto context = std::make_unique<QObject>();
        eventBus().subscribe<Ping>(context.get(), [&](const Ping&) { ++calls; });
        QObject other;
        // The id is captured by reference because it gets its value only when subscribe returns;
        // the listener reads it later, during send.
        const int id = eventBus().subscribe<Ping>(&other, [&](const Ping&) {
            ++calls;
            eventBus().unsubscribe(id);  // removing itself while being called
        });
        eventBus().send(Ping{1});
        QCOMPARE(calls, 2);
        context.reset();
        // One listener went with its context and the other removed itself, so the count stays at
        // 2.
        eventBus().send(Ping{2});
        QCOMPARE(calls, 2);
    }
};

QUIBBET_TEST_MAIN(TestChannels)
#include "tst_channels.moc"

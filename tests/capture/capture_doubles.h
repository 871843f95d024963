#pragma once

#include <QImage>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <stdexcept>

#include "core/async.h"
#include "core/method_channel.h"
#include "core/platform_services.h"

namespace quibbet::test {

// The screen-capture service as a script: whether access is granted (and
// whether a request grants it), and what the next picks produce.
struct FakeCaptureService : ScreenCaptureService {
    bool allowed = true;
    bool requestGrants = false;
    QList<bool> requests;  // onlyOpenPrefPane of each request
    // One entry per pick: a size writes an image of that size, an empty size cancels.
    QList<QSize> picks;
    int captures = 0;
    bool fail = false;
    // Runs as each pick begins, while the user would be choosing a region.
    std::function<void()> duringPick;

    QCoro::Task<bool> isAccessAllowed() override { co_return allowed; }
    QCoro::Task<void> requestAccess(bool onlyOpenPrefPane) override {
        requests.append(onlyOpenPrefPane);
        if (requestGrants) {
            allowed = true;
        }
        co_return;
    }
    QCoro::Task<void> captureRegion(QString path) override {
        ++captures;
        if (duringPick) {
            duringPick();
        }
        if (fail) {
            throw std::runtime_error("capture service failed");
        }
        const QSize size = picks.isEmpty() ? QSize() : picks.takeFirst();
        if (!size.isEmpty()) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            image.save(path, "PNG");
        }
        co_return;
    }
};

// Global shortcuts that are only noted: which ones the app holds right now.
struct HeldHotKeys : HotKeyService {
    QSet<QString> held;

    bool registerHotKey(const QString& id, Qt::Key, Qt::KeyboardModifiers) override {
        held.insert(id);
        return true;
    }
    void unregisterHotKey(const QString& id) override { held.remove(id); }
    void unregisterAll() override { held.clear(); }
};

// Stands in for the native recorder behind "screen_recorder": answers each
// call as told and notes it.
struct RecorderChannelDouble {
    QStringList methods;
    QList<QVariant> arguments;
    MethodReply startReply = MethodReply::success(QStringLiteral("started"));
    MethodReply stopReply = MethodReply::success(QStringLiteral("stopped"));
    // The stop answers this much later, as ffmpeg does while it finishes the movie.
    int stopDelayMs = 0;

    void install() {
        MethodChannel(QStringLiteral("screen_recorder")).setMethodCallHandler([this](MethodCall call) {
            return answer(std::move(call));
        });
    }
    QCoro::Task<MethodReply> answer(MethodCall call) {
        methods.append(call.method);
        arguments.append(call.arguments);
        if (call.method == QLatin1String("startRecording")) {
            co_return startReply;
        }
        if (call.method == QLatin1String("stopRecording")) {
            if (stopDelayMs > 0) {
                QCoro::Task<void> finishing = sleepFor(std::chrono::milliseconds(stopDelayMs));
                co_await finishing;
            }
            co_return stopReply;
        }
        co_return MethodReply::notImplemented();
    }
};

}  // namespace quibbet::test

#include "first_paint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace quibbet {
namespace {

constexpr int kNeverExposedMs = 1000;

// Waits on the native window for its first expose, whose handling paints the
// widgets and hands the picture to the display server, then runs the work on
// the next turn of the event loop.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWindow* window, QObject* context, std::function<void()> work)
        : QObject(window), m_context(context), m_work(std::move(work)) {
        window->installEventFilter(this);
        QTimer::singleShot(kNeverExposedMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return false;
    }

private:
    void run() {
        if (!m_work) {
            return;
        }
        const std::function<void()> work = std::exchange(m_work, nullptr);
        if (m_context) {
            work();
        }
        deleteLater();
    }

    QPointer<QObject> m_context;
    std::function<void()> m_work;
};

}  // namespace

void afterFirstPaint(QWidget* window, QObject* context, std::function<void()> work) {
    // Decided on the next turn: the window may be shown right after this call.
    QPointer<QWidget> guarded(window);
    QTimer::singleShot(0, context, [guarded, context, work = std::move(work)]() mutable {
        QWindow* handle = guarded ? guarded->windowHandle() : nullptr;
        if (!handle || !guarded->isVisible() || handle->isExposed()) {
            work();
            return;
        }
        new FirstPaintWatch(handle, context, std::move(work));  // owned by the native window
    });
}

}  // namespace quibbet

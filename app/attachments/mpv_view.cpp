/*
 * Plays video through libmpv, loaded at run time, and paints its pictures in a widget. libmpv's
 * own threads only post queued calls to an MpvWakeups object, which runs handleEvents and
 * renderFrame on the UI thread. The first turns property changes into cached values and signals;
 * the second draws into m_frame, which paintEvent puts on the screen. The constructor goes through
 * library, player, options, start and render context in that order and may stop at a step, so a
 * null m_mpv or m_render tells the other methods to do nothing. The destructor takes the same
 * things down in reverse.
 */
#include "mpv_view.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QLibrary>
#include <QPainter>
#include <clocale>
#include <optional>
#include <type_traits>

#include "core/logging.h"

namespace quibbet {

// libmpv brings in some two hundred libraries (its decoders and what they
// use): linked at start, loading and relocating them was most of the
// program's start-up. It is loaded when the first video view is made.
struct MpvApi {
    // The types are taken from libmpv's headers without calling anything, so the linker needs no
    // libmpv. An entry added here also needs its resolve() line in loadMpv, or it stays null while
    // the table still counts as complete.
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_set_property_async) set_property_async = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_render_context_update) render_context_update = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
};

namespace {

// The loaded library's entry points, or null when it could not be loaded.
const MpvApi* loadMpv() {
    // Runs once, at the first call. A failure is remembered too: later views get null at once and
    // the library is not tried again.
    static const std::optional<MpvApi> loaded = []() -> std::optional<MpvApi> {
        // On Linux the name and the version together ask for libmpv.so.2.
        QLibrary library(QStringLiteral("mpv"), 2);
        if (!library.load()) {
            qCWarning(lcCore).noquote() << "libmpv could not be loaded: " + library.errorString();
            return std::nullopt;
        }
        MpvApi api;
        bool complete = true;
        // `entry` is a reference to one of the table's pointers, so the reference is stripped to
        // get the type to cast to. One missing name makes `complete` false for good, whatever
        // resolves after it.
        auto resolve = [&](auto& entry, const char* name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(library.resolve(name));
            complete = complete && entry != nullptr;
        };
        resolve(api.create, "mpv_create");
        resolve(api.initialize, "mpv_initialize");
        resolve(api.set_option_string, "mpv_set_option_string");
        resolve(api.terminate_destroy, "mpv_terminate_destroy");
        resolve(api.observe_property, "mpv_observe_property");
        resolve(api.set_wakeup_callback, "mpv_set_wakeup_callback");
        resolve(api.render_context_create, "mpv_render_context_create");
        resolve(api.render_context_set_update_callback, "mpv_render_context_set_update_callback");
        resolve(api.render_context_free, "mpv_render_context_free");
        resolve(api.command_async, "mpv_command_async");
        resolve(api.set_property_async, "mpv_set_property_async");
        resolve(api.wait_event, "mpv_wait_event");
        resolve(api.render_context_update, "mpv_render_context_update");
        resolve(api.render_context_render, "mpv_render_context_render");
        resolve(api.error_string, "mpv_error_string");
        // All or nothing: callers test the table's pointer once and then call its entries without
        // testing them.
        if (!complete) {
            qCWarning(lcCore) << "libmpv lacks functions the video player needs";
            return std::nullopt;
        }
        return api;  // QLibrary leaves the library loaded when it goes
    }();
    return loaded ? &*loaded : nullptr;
}

// libmpv's callbacks come from its threads: they only post to the UI thread.
void postWakeup(void* context) {
    // The slot is found by its name at run time, so renaming it in MpvWakeups would still compile
    // but the call would fail. Queued, because libmpv's functions must not be called from inside
    // its callbacks and the view belongs to the UI thread.
    QMetaObject::invokeMethod(static_cast<QObject*>(context), "wakeup", Qt::QueuedConnection);
}
void postRender(void* context) {
    QMetaObject::invokeMethod(static_cast<QObject*>(context), "render", Qt::QueuedConnection);
}

}  // namespace

// Turns libmpv's wake-ups into calls on the view, on the UI thread.
class MpvWakeups : public QObject {
    Q_OBJECT
public:
    MpvWakeups(std::function<void()> onWakeup, std::function<void()> onRender)
        : m_onWakeup(std::move(onWakeup)), m_onRender(std::move(onRender)) {}
    // Empties both functions, which capture the view, so a slot that runs afterwards does nothing.
    void stop() {
        m_onWakeup = nullptr;
        m_onRender = nullptr;
    }

public Q_SLOTS:
    void wakeup() {
        if (m_onWakeup) {
            m_onWakeup();
        }
    }
    void render() {
        if (m_onRender) {
            m_onRender();
        }
    }

private:
    std::function<void()> m_onWakeup;
    std::function<void()> m_onRender;
};

MpvView::MpvView(QWidget* parent) : QWidget(parent) {
    // Qt does not erase the widget before paintEvent, which therefore fills it with black itself
    // while there is no frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 90);
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    m_api = loadMpv();
    if (!m_api) {
        return;
    }
    m_mpv = m_api->create();
    if (!m_mpv) {
        qCWarning(lcCore) << "The video player could not be created";
        return;
    }
    // Hands the pictures to the render context made below; without it libmpv would look for a
    // video output of its own.
    m_api->set_option_string(m_mpv, "vo", "libmpv");
    m_api->set_option_string(m_mpv, "hwdec", "no");
    // Matches m_paused, which starts out true.
    m_api->set_option_string(m_mpv, "pause", "yes");
    // At its end a file stays open on its last picture instead of being unloaded.
    m_api->set_option_string(m_mpv, "keep-open", "yes");
    m_api->set_option_string(m_mpv, "idle", "yes");
    m_api->set_option_string(m_mpv, "osc", "no");
    m_api->set_option_string(m_mpv, "input-default-bindings", "no");
    m_api->set_option_string(m_mpv, "terminal", "no");
    // A player that did not start is destroyed and its pointer set back to null, as the other
    // methods and the destructor take a non-null m_mpv for a running player.
    if (m_api->initialize(m_mpv) < 0) {
        qCWarning(lcCore) << "The video player could not be started";
        m_api->terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    auto* wakeups = new MpvWakeups([this] { handleEvents(); }, [this] { renderFrame(false); });
    m_wakeups = wakeups;
    // The 0 is a tag that would come back with each event; handleEvents goes by the property's
    // name instead.
    m_api->observe_property(m_mpv, 0, "time-pos", MPV_FORMAT_DOUBLE);
    m_api->observe_property(m_mpv, 0, "duration", MPV_FORMAT_DOUBLE);
    m_api->observe_property(m_mpv, 0, "pause", MPV_FORMAT_FLAG);
    m_api->set_wakeup_callback(m_mpv, postWakeup, m_wakeups);

    // An array and not a literal, since the parameter takes a pointer to writable data. The list
    // ends at the INVALID entry.
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (m_api->render_context_create(&m_render, m_mpv, params) < 0) {
        qCWarning(lcCore) << "The video surface could not be created";
        // The player stays and is ended by the destructor, but isReady() answers false and
        // renderFrame does nothing.
        m_render = nullptr;
        return;
    }
    m_api->render_context_set_update_callback(m_render, postRender, m_wakeups);
}

MpvView::~MpvView() {
    // The render context must be freed before the player it was made from.
    if (m_render) {
        m_api->render_context_set_update_callback(m_render, nullptr, nullptr);
        m_api->render_context_free(m_render);
    }
    if (m_mpv) {
        m_api->set_wakeup_callback(m_mpv, nullptr, nullptr);
        // Joins libmpv's threads: no callback can come after this.
        m_api->terminate_destroy(m_mpv);
    }
    // Only now can nothing post to it any more. Calls still queued for it are dropped by Qt when
    // it is deleted.
    if (auto* wakeups = static_cast<MpvWakeups*>(m_wakeups)) {
        wakeups->stop();
        delete wakeups;
    }
}

// Returns before the file is opened. A file that cannot be played is reported later, through the
// END_FILE event in handleEvents.
void MpvView::open(const QString& path) {
    if (!m_mpv) {
        return;
    }
    const QByteArray file = path.toUtf8();
    const char* command[] = {"loadfile", file.constData(), nullptr};
    m_api->command_async(m_mpv, 0, command);
}

void MpvView::setPaused(bool paused) {
    if (!m_mpv) {
        return;
    }
    // libmpv reads a flag as an int, so a bool's address would not do. m_paused is left alone
    // here: it changes when the player reports the property back.
    int flag = paused ? 1 : 0;
    m_api->set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvView::seek(double seconds) {
    if (!m_mpv) {
        return;
    }
    // Milliseconds, with a point whatever the locale: 12.3456 becomes "12.346".
    const QByteArray target = QByteArray::number(seconds, 'f', 3);
    const char* command[] = {"seek", target.constData(), "absolute", nullptr};
    m_api->command_async(m_mpv, 0, command);
}

// Takes events until none is left, since one wake-up may stand for several. The timeout of 0 keeps
// the UI thread from waiting. An event's data holds only until the next wait_event, so values are
// copied out at once.
void MpvView::handleEvents() {
    while (m_mpv) {
        mpv_event* event = m_api->wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE) {
            break;
        }
        if (event->event_id == MPV_EVENT_END_FILE) {
            const auto* end = static_cast<mpv_event_end_file*>(event->data);
            if (end && end->reason == MPV_END_FILE_REASON_ERROR) {
                // A corrupt or truncated file: the player says why, in its words.
                m_errorText = QString::fromUtf8(m_api->error_string(end->error));
                qCWarning(lcCore).noquote() << "The video cannot be played: " + m_errorText;
                Q_EMIT playbackFailed(m_errorText);
            }
            continue;
        }
        if (event->event_id != MPV_EVENT_PROPERTY_CHANGE) {
            continue;
        }
        const auto* property = static_cast<mpv_event_property*>(event->data);
        const QByteArray name(property->name);
        // A property without a value, such as the duration with no file loaded, comes with another
        // format; the last known value then stays.
        if (property->format == MPV_FORMAT_DOUBLE && property->data) {
            const double value = *static_cast<double*>(property->data);
            if (name == "time-pos") {
                m_position = value;
                Q_EMIT positionChanged(value);
            } else if (name == "duration") {
                m_duration = value;
                Q_EMIT durationChanged(value);
            }
        } else if (property->format == MPV_FORMAT_FLAG && property->data && name == "pause") {
            m_paused = *static_cast<int*>(property->data) != 0;
            Q_EMIT pausedChanged(m_paused);
        }
    }
}

void MpvView::renderFrame(bool force) {
    if (!m_render) {
        return;
    }
    // Asked even when `force` is set, as this call is also how libmpv learns that its update was
    // noticed.
    const bool newFrame = (m_api->render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME) != 0;
    if (!newFrame && !force) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Device pixels: 320 x 180 at a ratio of 1.5 gives 480 x 270. At least 1 each way, because an
    // image without area would be null.
    const QSize size(qMax(1, qRound(width() * ratio)), qMax(1, qRound(height() * ratio)));
    if (m_frame.size() != size) {
        m_frame = QImage(size, QImage::Format_RGB32);
        m_frame.fill(Qt::black);
    }
    int renderSize[2] = {size.width(), size.height()};
    char format[] = "bgr0";  // QImage::Format_RGB32's bytes on a little-endian machine
    size_t stride = static_cast<size_t>(m_frame.bytesPerLine());
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, renderSize},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, m_frame.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (m_api->render_context_render(m_render, params) < 0) {
        return;
    }
    // Makes paintEvent draw the 480 pixels of that example over 320 units, so the picture is not
    // enlarged a second time.
    m_frame.setDevicePixelRatio(ratio);
    update();
    // Redrawing an old picture does not count as the first one.
    if (newFrame && !m_hasPicture) {
        m_hasPicture = true;
        Q_EMIT firstPicture();
    }
}

void MpvView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(QPointF(0, 0), m_frame);
}

void MpvView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Paused, nothing new comes: draw the same picture at the new size.
    if (m_hasPicture) {
        renderFrame(true);
    }
}

}  // namespace quibbet

#include "mpv_view.moc"

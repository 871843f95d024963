/*
 * Measures the time libmpv takes from creating a player to the first picture rendered in software
 * into an image in memory. The library's functions are resolved at run time, once per process. The
 * measuring thread then loads the file and sleeps until libmpv's callback posts a wake-up, tries
 * to render, and drains the event queue. A picture, a playback error or the deadline ends that
 * loop, and all three leave through the same teardown.
 */
#include "bare_mpv_player.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QElapsedTimer>
#include <QImage>
#include <QLibrary>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <type_traits>

namespace {

// decltype only takes the signatures from mpv's headers, so nothing here has to be linked against
// the library.
struct Api {
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&::mpv_render_context_update) render_context_update = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;
};

// The static is initialised once, so a failed load is remembered as well and later calls get null
// without another try.
const Api* api() {
    static const std::optional<Api> loaded = []() -> std::optional<Api> {
        // QLibrary's destructor does not unload the library, so the resolved pointers stay valid
        // after this local is gone.
        QLibrary library(QStringLiteral("mpv"), 2);
        if (!library.load()) {
            std::fprintf(stderr, "libmpv could not be loaded: %s\n", qPrintable(library.errorString()));
            return std::nullopt;
        }
        Api api;
        bool complete = true;
        auto resolve = [&](auto& entry, const char* name) {
            // The cast takes its type from the entry passed in; a single name that cannot be
            // resolved makes the whole table count as not loaded.
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(library.resolve(name));
            complete = complete && entry != nullptr;
        };
        resolve(api.create, "mpv_create");
        resolve(api.initialize, "mpv_initialize");
        resolve(api.set_option_string, "mpv_set_option_string");
        resolve(api.terminate_destroy, "mpv_terminate_destroy");
        resolve(api.command, "mpv_command");
        resolve(api.wait_event, "mpv_wait_event");
        resolve(api.render_context_create, "mpv_render_context_create");
        resolve(api.render_context_set_update_callback, "mpv_render_context_set_update_callback");
        resolve(api.render_context_update, "mpv_render_context_update");
        resolve(api.render_context_render, "mpv_render_context_render");
        resolve(api.render_context_free, "mpv_render_context_free");
        return complete ? std::optional<Api>(api) : std::nullopt;
    }();
    return loaded ? &*loaded : nullptr;
}

// libmpv's "something to draw" comes from its own thread.
struct Wakeup {
    std::mutex mutex;
    std::condition_variable signal;
    bool pending = false;

    static void post(void* context) {
        auto* wakeup = static_cast<Wakeup*>(context);
        {
            // The flag changes under the mutex, so a post cannot slip in between the waiter's
            // check and its sleep and be lost.
            const std::lock_guard lock(wakeup->mutex);
            wakeup->pending = true;
        }
        wakeup->signal.notify_one();
    }
    bool wait(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex);
        // False only when the deadline passes with nothing pending. Several posts before a wait
        // count as one, and a post made during rendering makes the next wait return at once.
        const bool woken = signal.wait_until(lock, deadline, [this] { return pending; });
        pending = false;
        return woken;
    }
};

}  // namespace

std::optional<double> BareMpvPlayer::firstPictureMs(const QString& path, QSize size) {
    const Api* mpv = api();
    if (!mpv) {
        return std::nullopt;
    }
    // Started after api(), so loading the library is not part of the figure.
    QElapsedTimer clock;
    clock.start();
    // libmpv requires the C numeric locale, and mpv_create gives null without it. The setting
    // holds for the whole process and is not put back.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* handle = mpv->create();
    if (!handle) {
        return std::nullopt;
    }
    // The player's own options (app/attachments/mpv_view.cpp).
    for (const auto& [name, value] :
         {std::pair{"vo", "libmpv"}, std::pair{"hwdec", "no"}, std::pair{"pause", "yes"},
          std::pair{"keep-open", "yes"}, std::pair{"idle", "yes"}, std::pair{"osc", "no"},
          std::pair{"input-default-bindings", "no"}, std::pair{"terminal", "no"}}) {
        mpv->set_option_string(handle, name, value);
    }
    mpv_render_context* render = nullptr;
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param createParams[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                       {MPV_RENDER_PARAM_INVALID, nullptr}};
    // The render context needs an initialised handle, hence the order; when either step fails
    // there is no context yet, and only the handle is destroyed.
    if (mpv->initialize(handle) < 0 || mpv->render_context_create(&render, handle, createParams) < 0) {
        mpv->terminate_destroy(handle);
        return std::nullopt;
    }
    Wakeup wakeup;
    // Set before the file is loaded, so the first picture's wake-up has somewhere to go.
    mpv->render_context_set_update_callback(render, &Wakeup::post, &wakeup);
    const QByteArray file = path.toUtf8();
    const char* load[] = {"loadfile", file.constData(), nullptr};
    mpv->command(handle, load);

    QImage frame(size, QImage::Format_RGB32);
    int renderSize[2] = {size.width(), size.height()};
    // Matches Format_RGB32 on a little-endian machine, where a pixel lies in memory as blue,
    // green, red and an unused byte.
    char format[] = "bgr0";
    size_t stride = static_cast<size_t>(frame.bytesPerLine());
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, renderSize},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    std::optional<double> shown;
    bool failed = false;
    // One deadline for the whole loop: wake-ups that bring no picture do not restart the ten
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!shown && !failed && wakeup.wait(deadline)) {
        // A wake-up need not mean a new picture, so the update flags are asked first and rendering
        // is skipped without the frame flag.
        if ((mpv->render_context_update(render) & MPV_RENDER_UPDATE_FRAME) != 0 &&
            mpv->render_context_render(render, params) >= 0) {
            shown = clock.nsecsElapsed() / 1e6;
        }
        // Its events are read as the player reads them; a file that cannot
        // be played ends here rather than at the deadline.
        for (mpv_event* event = mpv->wait_event(handle, 0); event->event_id != MPV_EVENT_NONE;
             event = mpv->wait_event(handle, 0)) {
            // Other events carry different data or none, so this pointer is read only after
            // event_id has been checked.
            const auto* end = static_cast<mpv_event_end_file*>(event->data);
            failed = failed || (event->event_id == MPV_EVENT_END_FILE && end &&
                                end->reason == MPV_END_FILE_REASON_ERROR);
        }
    }
    // The callback goes first because it points at the local wakeup; libmpv then wants the render
    // context freed before its handle is destroyed.
    mpv->render_context_set_update_callback(render, nullptr, nullptr);
    mpv->render_context_free(render);
    mpv->terminate_destroy(handle);
    return shown;
}

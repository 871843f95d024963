/*
 * Passes navigator events on to the screens subscribed to the routes involved, and tracks the name
 * of the route on top. Listeners are held as raw pointers keyed by route, so a screen has to
 * unsubscribe before it is destroyed unless its route's entry is already gone. Pop, replace and
 * remove each drop the departing route's entry.
 */
#include "route_observer.h"

#include "logging.h"

namespace quibbet {

void RouteObserveService::subscribe(RouteAware* listener, Route* route) {
    auto& set = m_listeners[route];
    // The first subscription to a route calls didPush at once; repeating it for the same route
    // does nothing.
    if (!set.contains(listener)) {
        set.insert(listener);
        listener->didPush();
    }
}

void RouteObserveService::unsubscribe(RouteAware* listener) {
    for (auto it = m_listeners.begin(); it != m_listeners.end();) {
        it->remove(listener);
        // erase() returns the next entry, so emptied sets can be dropped while walking the hash.
        it = it->isEmpty() ? m_listeners.erase(it) : std::next(it);
    }
}

template <typename Call>
void RouteObserveService::notify(Route* route, Call call) {
    // Listeners may unsubscribe while being told; work on a copy.
    const QSet<RouteAware*> listeners = m_listeners.value(route);
    for (RouteAware* listener : listeners) {
        // The copy can still hold a listener that an earlier one has just unsubscribed, and
        // perhaps destroyed, so membership is checked again before each call.
        if (m_listeners.value(route).contains(listener)) {
            call(listener);
        }
    }
}

void RouteObserveService::setCurrent(Route* route) {
    m_currentRouteName = route->name().isEmpty() ? std::nullopt : std::optional<QString>(route->name());
    qCDebug(lcShell).noquote() << "Route on top:"
                               << (route->name().isEmpty() ? QStringLiteral("(unnamed)") : route->name());
}

void RouteObserveService::didPush(Route* route, Route* previousRoute) {
    setCurrent(route);
    if (previousRoute) {
        notify(previousRoute, [](RouteAware* l) { l->didPushNext(); });
    }
}

void RouteObserveService::didPop(Route* route, Route* previousRoute) {
    if (previousRoute) {
        // The name changes before any listener is told, so a callback that reads
        // currentRouteName() already sees the uncovered page.
        setCurrent(previousRoute);
    }
    notify(route, [](RouteAware* l) { l->didPop(); });
    // Removed only after didPop has been delivered; a stale key could otherwise match a later
    // Route allocated at the same address.
    m_listeners.remove(route);
    if (previousRoute) {
        notify(previousRoute, [](RouteAware* l) { l->didPopNext(); });
    }
}

void RouteObserveService::didReplace(Route* newRoute, Route* oldRoute) {
    // The navigator only replaces the route on top.
    setCurrent(newRoute);
    // Listeners of the replaced route are dropped without a callback.
    m_listeners.remove(oldRoute);
}

void RouteObserveService::didRemove(Route* route, Route*) {
    m_listeners.remove(route);
}

void RouteObserveService::reset() {
    m_listeners.clear();
    m_currentRouteName.reset();
}

RouteObserveService& routeObserver() {
    static RouteObserveService observer;
    return observer;
}

}  // namespace quibbet

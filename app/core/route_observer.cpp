#include "route_observer.h"

namespace quibbet {

void RouteObserveService::subscribe(RouteAware* listener, Route* route) {
    auto& set = m_listeners[route];
    if (!set.contains(listener)) {
        set.insert(listener);
        listener->didPush();
    }
}

void RouteObserveService::unsubscribe(RouteAware* listener) {
    for (auto it = m_listeners.begin(); it != m_listeners.end();) {
        it->remove(listener);
        it = it->isEmpty() ? m_listeners.erase(it) : std::next(it);
    }
}

template <typename Call>
void RouteObserveService::notify(Route* route, Call call) {
    // Listeners may unsubscribe while being told; work on a copy.
    const QSet<RouteAware*> listeners = m_listeners.value(route);
    for (RouteAware* listener : listeners) {
        if (m_listeners.value(route).contains(listener)) {
            call(listener);
        }
    }
}

void RouteObserveService::didPush(Route* route, Route* previousRoute) {
    m_currentRouteName = route->name().isEmpty() ? std::nullopt : std::optional<QString>(route->name());
    if (previousRoute) {
        notify(previousRoute, [](RouteAware* l) { l->didPushNext(); });
    }
}

void RouteObserveService::didPop(Route* route, Route* previousRoute) {
    if (previousRoute) {
        m_currentRouteName =
            previousRoute->name().isEmpty() ? std::nullopt : std::optional<QString>(previousRoute->name());
    }
    notify(route, [](RouteAware* l) { l->didPop(); });
    m_listeners.remove(route);
    if (previousRoute) {
        notify(previousRoute, [](RouteAware* l) { l->didPopNext(); });
    }
}

void RouteObserveService::didReplace(Route*, Route* oldRoute) {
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

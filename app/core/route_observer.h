#pragma once

#include <QHash>
#include <QSet>
#include <optional>

#include "navigator.h"

namespace quibbet {

// A screen that wants to know when its route is covered or uncovered.
class RouteAware {
public:
    virtual ~RouteAware() = default;
    virtual void didPush() {}
    virtual void didPopNext() {}
    virtual void didPushNext() {}
    virtual void didPop() {}
};

// The navigator's observer: tells subscribed screens about their routes and
// keeps the name of the page on top, which file intake reads to know whether
// the report screen is already showing. Replacing or removing routes leaves
// that name as it was.
class RouteObserveService : public NavigatorObserver {
public:
    std::optional<QString> currentRouteName() const { return m_currentRouteName; }

    void subscribe(RouteAware* listener, Route* route);
    void unsubscribe(RouteAware* listener);

    void didPush(Route* route, Route* previousRoute) override;
    void didPop(Route* route, Route* previousRoute) override;
    void didReplace(Route* newRoute, Route* oldRoute) override;
    void didRemove(Route* route, Route* previousRoute) override;

    void reset();

private:
    void setCurrent(Route* route);
    template <typename Call>
    void notify(Route* route, Call call);

    QHash<Route*, QSet<RouteAware*>> m_listeners;
    std::optional<QString> m_currentRouteName;
};

RouteObserveService& routeObserver();

}  // namespace quibbet

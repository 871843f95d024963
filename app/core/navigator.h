#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPropertyAnimation;

namespace quibbet {

struct RouteSettings {
    QString name;  // empty for a page pushed without a name
    QVariant arguments;
};

// Builds the page of a route; the navigator takes ownership of the widget.
using PageBuilder = std::function<QWidget*(const RouteSettings&)>;

// Duration of the ordinary page transition (the new page slides in from the
// right, a popped page slides out to the right).
inline constexpr int kPageTransitionMs = 250;

// The side a pushed page slides in from. Left is for going "back" to a
// screen that was not below (e.g. after a sign-out replaces the history).
enum class SlideFrom { Right, Left };

class Route {
public:
    Route(RouteSettings settings, int transitionMs)
        : m_settings(std::move(settings)), m_transitionMs(transitionMs) {}
    const RouteSettings& settings() const { return m_settings; }
    QString name() const { return m_settings.name; }
    QVariant arguments() const { return m_settings.arguments; }
    int transitionMs() const { return m_transitionMs; }
    QWidget* page() const { return m_page; }

private:
    friend class Navigator;
    RouteSettings m_settings;
    int m_transitionMs;
    QPointer<QWidget> m_page;
};

// Named routes; "dashboard"-style entries register with a zero transition.
class RouteTable {
public:
    void add(const QString& name, PageBuilder builder, int transitionMs = kPageTransitionMs);
    bool contains(const QString& name) const { return m_entries.contains(name); }

private:
    friend class Navigator;
    struct Entry {
        PageBuilder builder;
        int transitionMs;
    };
    QHash<QString, Entry> m_entries;
};

class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(Route* route, Route* previousRoute) = 0;
    virtual void didPop(Route* route, Route* previousRoute) = 0;
    virtual void didReplace(Route* newRoute, Route* oldRoute) = 0;
    virtual void didRemove(Route* route, Route* previousRoute) = 0;
};

// A stack of full-size pages. Only the top page is visible once a transition
// has ended. Pages of removed routes are deleted on the next event-loop turn,
// so a page may pop itself from one of its own slots.
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(RouteTable routes, QWidget* parent = nullptr);
    ~Navigator() override;

    void addObserver(NavigatorObserver* observer) { m_observers.push_back(observer); }

    // Each returns false, with a log line, when the route name is not in the table.
    bool pushNamed(const QString& name, const QVariant& arguments = {});
    bool pushReplacementNamed(const QString& name, const QVariant& arguments = {});
    // Pushes the route, then removes the routes below it until `keep` holds
    // (a null `keep` removes all of them).
    bool pushNamedAndRemoveUntil(const QString& name, const QVariant& arguments,
                                 const std::function<bool(const Route&)>& keep,
                                 SlideFrom from = SlideFrom::Right);
    // A page without a name in the route table.
    void push(const PageBuilder& builder, int transitionMs = kPageTransitionMs,
              const QVariant& arguments = {});

    bool canPop() const { return m_stack.size() > 1; }
    void pop();
    void popUntil(const std::function<bool(const Route&)>& predicate);

    Route* currentRoute() const { return m_stack.empty() ? nullptr : m_stack.back().get(); }
    int depth() const { return static_cast<int>(m_stack.size()); }
    QList<Route*> routes() const;
    // The route whose page holds `widget`, if any.
    Route* routeOf(const QWidget* widget) const;
    // The navigator that holds `widget`, if any.
    static Navigator* of(const QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<RouteSettings> checkedSettings(const QString& name, const QVariant& arguments) const;
    void pushRoute(std::unique_ptr<Route> route, QWidget* page, SlideFrom from = SlideFrom::Right);
    std::unique_ptr<Route> takeRoute(Route* route);
    void discardPage(QWidget* page);
    void finishTransitions();
    void showOnlyTop();

    RouteTable m_routes;
    std::vector<std::unique_ptr<Route>> m_stack;
    std::vector<NavigatorObserver*> m_observers;
    QPointer<QPropertyAnimation> m_animation;
};

// The process-wide handle of the app's one navigator. Code that is not part of
// a screen navigates through it; while no navigator is mounted currentState()
// is null and such navigation is skipped.
class NavigatorKey {
public:
    Navigator* currentState() const { return m_navigator; }
    void attach(Navigator* navigator) { m_navigator = navigator; }

private:
    QPointer<Navigator> m_navigator;
};

NavigatorKey& navigatorKey();

}  // namespace quibbet

/*
 * Keeps pages as child widgets stacked in one parent and animates the change between them. A push
 * or a pop first settles any running slide, then changes m_stack, then starts at most one new
 * slide, tracked in m_animation. Observers are told without waiting for that slide to end. m_stack
 * owns the Route objects while the widgets are Qt children, so a page can outlive its route until
 * discardPage has it deleted. Route pointers given to observers or callers are valid only while
 * the route lives.
 */
#include "navigator.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include "logging.h"

namespace quibbet {

// Adding a name again replaces its earlier entry.
void RouteTable::add(const QString& name, PageBuilder builder, int transitionMs) {
    m_entries.insert(name, Entry{std::move(builder), transitionMs});
}

Navigator::Navigator(RouteTable routes, QWidget* parent) : QWidget(parent), m_routes(std::move(routes)) {
    setAutoFillBackground(false);
}

Navigator::~Navigator() {
    // Stopping midway does not emit finished, so no handler works on the stack during teardown.
    if (m_animation) {
        m_animation->stop();
    }
}

std::optional<RouteSettings> Navigator::checkedSettings(const QString& name,
                                                        const QVariant& arguments) const {
    if (!m_routes.contains(name)) {
        qCCritical(lcShell).noquote() << "Could not find a generator for route" << name;
        return std::nullopt;
    }
    return RouteSettings{name, arguments};
}

bool Navigator::pushNamed(const QString& name, const QVariant& arguments) {
    const auto settings = checkedSettings(name, arguments);
    if (!settings) {
        return false;
    }
    // operator[] would add an empty entry for an unknown name; checkedSettings has ruled that out.
    const auto& entry = m_routes.m_entries[name];
    pushRoute(std::make_unique<Route>(*settings, entry.transitionMs), entry.builder(*settings));
    return true;
}

void Navigator::push(const PageBuilder& builder, int transitionMs, const QVariant& arguments) {
    RouteSettings settings{QString(), arguments};
    pushRoute(std::make_unique<Route>(settings, transitionMs), builder(settings));
}

bool Navigator::pushReplacementNamed(const QString& name, const QVariant& arguments) {
    const auto settings = checkedSettings(name, arguments);
    if (!settings) {
        return false;
    }
    const auto& entry = m_routes.m_entries[name];
    finishTransitions();
    // The old route leaves the stack before the new page is built, so a builder that asks for
    // currentRoute() sees the page below, or null. The swap has no slide, whatever the entry's
    // duration.
    std::unique_ptr<Route> old = m_stack.empty() ? nullptr : takeRoute(m_stack.back().get());
    auto route = std::make_unique<Route>(*settings, entry.transitionMs);
    Route* added = route.get();
    QWidget* page = entry.builder(*settings);
    page->setParent(this);
    page->setGeometry(rect());
    added->m_page = page;
    m_stack.push_back(std::move(route));
    page->show();
    page->raise();
    if (old) {
        discardPage(old->m_page);
    }
    showOnlyTop();
    for (NavigatorObserver* observer : m_observers) {
        observer->didReplace(added, old.get());
    }
    return true;
}

bool Navigator::pushNamedAndRemoveUntil(const QString& name, const QVariant& arguments,
                                        const std::function<bool(const Route&)>& keep, SlideFrom from) {
    const auto settings = checkedSettings(name, arguments);
    if (!settings) {
        return false;
    }
    const auto& entry = m_routes.m_entries[name];
    pushRoute(std::make_unique<Route>(*settings, entry.transitionMs), entry.builder(*settings), from);
    // The new route stays on top while those under it go one by one. With A, B, C on the stack, a
    // push of D and a keep that accepts A, C goes first (previous is B), then B (previous is A),
    // which leaves A and D.
    while (m_stack.size() > 1) {
        Route* below = m_stack[m_stack.size() - 2].get();
        if (keep && keep(*below)) {
            break;
        }
        std::unique_ptr<Route> removed = takeRoute(below);
        Route* previous = m_stack.size() > 1 ? m_stack[m_stack.size() - 2].get() : nullptr;
        for (NavigatorObserver* observer : m_observers) {
            observer->didRemove(removed.get(), previous);
        }
        discardPage(removed->m_page);
    }
    return true;
}

void Navigator::pushRoute(std::unique_ptr<Route> route, QWidget* page, SlideFrom from) {
    finishTransitions();
    Route* previous = currentRoute();
    Route* added = route.get();
    // setParent hides the page, so both branches below have to show it.
    page->setParent(this);
    page->setGeometry(rect());
    added->m_page = page;
    m_stack.push_back(std::move(route));

    // The first page, and any page pushed while the navigator is hidden, appears at once.
    // Otherwise the page starts one width outside: at width 400, x is 400, or -400 from the left.
    if (added->transitionMs() > 0 && previous && isVisible()) {
        const QPoint start(from == SlideFrom::Left ? -width() : width(), 0);
        page->move(start);
        page->show();
        page->raise();
        auto* animation = new QPropertyAnimation(page, "pos", this);
        animation->setDuration(added->transitionMs());
        animation->setStartValue(start);
        animation->setEndValue(QPoint(0, 0));
        if (from == SlideFrom::Left) {
            // The common "ease" curve: quick start, long gentle landing.
            QEasingCurve ease(QEasingCurve::BezierSpline);
            ease.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
            animation->setEasingCurve(ease);
        } else {
            animation->setEasingCurve(QEasingCurve::OutCubic);
        }
        connect(animation, &QPropertyAnimation::finished, this, &Navigator::showOnlyTop);
        m_animation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        page->show();
        page->raise();
        showOnlyTop();
    }
    for (NavigatorObserver* observer : m_observers) {
        observer->didPush(added, previous);
    }
}

void Navigator::pop() {
    if (!canPop()) {
        qCWarning(lcShell) << "Navigator: nothing to pop below the first route";
        return;
    }
    finishTransitions();
    std::unique_ptr<Route> popped = takeRoute(m_stack.back().get());
    Route* uncovered = currentRoute();
    // Shown before the slide starts, since it comes into view from under the leaving page.
    if (QWidget* below = uncovered->page()) {
        below->setGeometry(rect());
        below->show();
    }
    for (NavigatorObserver* observer : m_observers) {
        observer->didPop(popped.get(), uncovered);
    }

    QWidget* page = popped->page();
    if (page && popped->transitionMs() > 0 && isVisible()) {
        page->raise();
        auto* animation = new QPropertyAnimation(page, "pos", this);
        animation->setDuration(popped->transitionMs());
        animation->setStartValue(page->pos());
        animation->setEndValue(QPoint(width(), 0));
        animation->setEasingCurve(QEasingCurve::InCubic);
        // The page may be deleted during the slide; the guard then turns null and discardPage
        // returns at once.
        QPointer<QWidget> guarded(page);
        connect(animation, &QPropertyAnimation::finished, this, [this, guarded] { discardPage(guarded); });
        m_animation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        discardPage(page);
        showOnlyTop();
    }
}

void Navigator::popUntil(const std::function<bool(const Route&)>& predicate) {
    // The first route stays even if the predicate never holds. Each pop settles the slide of the
    // one before, so only the last slide is seen.
    while (canPop() && !predicate(*currentRoute())) {
        pop();
    }
}

QList<Route*> Navigator::routes() const {
    QList<Route*> list;
    for (const auto& route : m_stack) {
        list.append(route.get());
    }
    return list;
}

Route* Navigator::routeOf(const QWidget* widget) const {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->parentWidget() == this) {
            // w is now a direct child of the navigator. A popped page still sliding out is one too
            // but has no route, which gives null.
            for (const auto& route : m_stack) {
                if (route->page() == w) {
                    return route.get();
                }
            }
            return nullptr;
        }
    }
    return nullptr;
}

Navigator* Navigator::of(const QWidget* widget) {
    // The search starts at the parent, so a navigator passed in gets the one around it, not
    // itself.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(w)) {
            return navigator;
        }
    }
    return nullptr;
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A running slide was set up for the old width and would keep moving its page, so it ends
    // before the pages are resized.
    finishTransitions();
    for (const auto& route : m_stack) {
        if (route->page()) {
            route->page()->setGeometry(rect());
        }
    }
}

// Hands over ownership without telling observers or touching the page; that is left to the caller.
std::unique_ptr<Route> Navigator::takeRoute(Route* route) {
    for (auto it = m_stack.begin(); it != m_stack.end(); ++it) {
        if (it->get() == route) {
            std::unique_ptr<Route> taken = std::move(*it);
            m_stack.erase(it);
            return taken;
        }
    }
    return nullptr;
}

void Navigator::discardPage(QWidget* page) {
    if (!page) {
        return;
    }
    // A stopped animation lingers until the event loop deletes it, so its state counts, not just
    // the pointer. The page that is itself sliding is exempt, because waiting for its own slide
    // makes no sense for the finished handler set in pop.
    if (m_animation && m_animation->state() == QAbstractAnimation::Running &&
        m_animation->targetObject() != page) {
        // A page slides in over it: it stays in view, inert, until the slide ends.
        page->setEnabled(false);
        QPointer<QWidget> guarded(page);
        connect(m_animation, &QAbstractAnimation::finished, this, [guarded] {
            if (guarded) {
                guarded->hide();
                guarded->deleteLater();
            }
        });
        return;
    }
    page->hide();
    page->deleteLater();
}

void Navigator::finishTransitions() {
    if (m_animation) {
        // Jumping to the end runs the finished handler, which settles the stack.
        m_animation->setCurrentTime(m_animation->totalDuration());
        m_animation->stop();
    }
}

void Navigator::showOnlyTop() {
    // Pages already discarded are not in m_stack, so this leaves them alone.
    for (const auto& route : m_stack) {
        if (QWidget* page = route->page()) {
            const bool top = route.get() == m_stack.back().get();
            if (top) {
                page->move(0, 0);
            }
            page->setVisible(top);
        }
    }
}

NavigatorKey& navigatorKey() {
    static NavigatorKey key;
    return key;
}

}  // namespace quibbet

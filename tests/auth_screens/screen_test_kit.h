#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "core/navigator.h"
#include "core/route_names.h"
#include "core/route_observer.h"
#include "shell/routes.h"
#include "ui/dialogs.h"
#include "ui/notice_bar.h"

namespace quibbet::test {

// The app's route table with plain labelled pages standing in for the
// screens these tests do not cover ("landing", "terms", "dashboard", …).
inline RouteTable routesWithStandIns(const QStringList& standIns) {
    RouteTable routes = buildRouteTable();
    for (const QString& name : standIns) {
        routes.add(
            name,
            [](const RouteSettings& settings) {
                auto* page = new QLabel(settings.name);
                page->setObjectName(settings.name);
                return page;
            },
            name == routes::kDashboard ? 0 : kPageTransitionMs);
    }
    return routes;
}

// A shown navigator of the app's routes, attached as the app's navigator.
struct NavigatorFixture {
    std::unique_ptr<Navigator> nav;

    void start(const QStringList& standIns) {
        routeObserver().reset();
        nav = std::make_unique<Navigator>(routesWithStandIns(standIns));
        nav->addObserver(&routeObserver());
        navigatorKey().attach(nav.get());
        nav->resize(1280, 720);
        nav->show();
    }
    // The notice on the top screen, empty when none shows.
    QString notice() const {
        QWidget* page = nav->currentRoute() ? nav->currentRoute()->page() : nullptr;
        const ui::NoticeBar* bar = page ? page->findChild<ui::NoticeBar*>() : nullptr;
        return bar ? bar->currentText() : QString();
    }
    void stop() { nav.reset(); }

    QString top() const { return nav->currentRoute() ? nav->currentRoute()->name() : QString(); }
    QStringList names() const {
        QStringList list;
        for (const Route* route : nav->routes()) {
            list << route->name();
        }
        return list;
    }
    // The screen of type T on top (inside its frame).
    template <typename T>
    T* topScreen() const {
        QWidget* page = nav->currentRoute() ? nav->currentRoute()->page() : nullptr;
        if (!page) {
            return nullptr;
        }
        if (auto* direct = qobject_cast<T*>(page)) {
            return direct;
        }
        return page->findChild<T*>();
    }
};

// What an app dialog showed; it is closed with its confirming button.
struct SeenDialog {
    QString title;
    QString message;
    QString button;
};

// Waits for `owner` to open a dialog, reads it and presses its confirming
// button. Empty title when none came.
inline SeenDialog answerDialog(QWidget* owner) {
    QPointer<ui::AppDialog> dialog;
    const auto shown = [owner, &dialog] {
        for (ui::AppDialog* candidate : owner->findChildren<ui::AppDialog*>()) {
            if (candidate->isVisible()) {
                dialog = candidate;
            }
        }
        return !dialog.isNull();
    };
    if (!QTest::qWaitFor(shown, 10000)) {
        return {};
    }
    SeenDialog seen{dialog->titleText(), dialog->messageText(), dialog->confirmButton()->text()};
    dialog->confirmButton()->click();
    // Gone once the code that opened it has taken the answer.
    if (!QTest::qWaitFor([&dialog] { return dialog.isNull(); }, 10000)) {
        QTest::qFail("The dialog stayed after it was answered", __FILE__, __LINE__);
    }
    return seen;
}

}  // namespace quibbet::test

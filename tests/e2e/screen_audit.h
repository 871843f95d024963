#pragma once

#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRect>
#include <QSet>
#include <QStringList>
#include <algorithm>

#include "legibility.h"

// What tests/e2e/atspi.py reports of a screen ("audit", "tab-order") and
// the findings drawn from it together with a grab of the window.
namespace screen_audit {

struct Node {
    QString role;
    QString name;
    QString text;
    QStringList states;
    QRect extents;
    QRect visible;  // what its ancestors (a scroll area) leave of it on the screen
    // The list, table or drop-down it is an item of: Tab enters those, the arrows walk them.
    QString container;
    bool is(const char* state) const { return states.contains(QLatin1String(state)); }
    QString label() const { return QStringLiteral("%1 \"%2\"").arg(role, name); }
};

inline QRect rectOf(const QJsonValue& value) {
    const QJsonArray r = value.toArray();
    return {r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()};
}

inline QList<Node> parse(const QList<QJsonObject>& lines) {
    QList<Node> found;
    for (const QJsonObject& line : lines) {
        Node node;
        node.role = line["role"].toString();
        node.name = line["name"].toString().trimmed();
        node.text = line["text"].toString().trimmed();
        for (const QJsonValue& state : line["states"].toArray()) {
            node.states << state.toString();
        }
        node.extents = rectOf(line["extents"]);
        node.visible = line.contains("visible") ? rectOf(line["visible"]) : node.extents;
        node.container = line["container"].toString();
        found.append(node);
    }
    return found;
}

// Each text against the colour painted behind it: labels, fields (their
// text or placeholder) and buttons that carry words. `origin` is where the
// grabbed window sits on the screen.
inline QStringList legibilityFindings(const QList<Node>& shown, const QImage& shot, QPoint origin) {
    static const QStringList labels{"label", "heading", "static"};
    static const QStringList fields{"text", "entry", "password text"};
    static const QStringList buttons{"push button", "toggle button", "page tab"};
    QStringList findings;
    for (const Node& node : shown) {
        QRect area = node.visible.translated(-origin);
        if (area.isEmpty() || !shot.rect().contains(area.center())) {
            continue;
        }
        const bool label = labels.contains(node.role) && (!node.name.isEmpty() || !node.text.isEmpty());
        // A focused field shows a blinking cursor; its neighbours tell about the style.
        const bool field = fields.contains(node.role) && !node.is("focused");
        // Buttons much wider than tall carry words; square ones show a picture.
        const bool button =
            buttons.contains(node.role) && !node.name.isEmpty() && area.width() >= 2 * area.height();
        if (!label && !field && !button) {
            continue;
        }
        // A control that is switched off has no contrast to keep (WCAG 1.4.3);
        // it only has to look off.
        if ((field || button) && !node.is("enabled") && !node.is("sensitive")) {
            continue;
        }
        if (!label) {
            // Keep clear of rounded corners and borders.
            const int inset = std::min(area.height() / 4, 10);
            area = area.adjusted(inset, inset, -inset, -inset);
        }
        const legibility::Reading reading = legibility::read(shot, area);
        if (!label && reading.ratio == 1.0) {
            continue;  // an empty field without a placeholder, a button of one colour: no text to read
        }
        const double needed = reading.large ? 3.0 : 4.5;
        if (reading.ratio < needed) {
            findings << QStringLiteral("%1: contrast %2:1 (text %3 on %4%5, needs %6:1) at %7,%8 %9x%10")
                            .arg(node.label())
                            .arg(reading.ratio, 0, 'f', 2)
                            .arg(QColor(reading.text).name(), QColor(reading.background).name(),
                                 reading.large ? ", large" : "")
                            .arg(needed, 0, 'f', 1)
                            .arg(area.x())
                            .arg(area.y())
                            .arg(area.width())
                            .arg(area.height());
        }
    }
    return findings;
}

// Focusable controls without a name, those Tab does not reach (`tabbed` is
// where each press put the focus), and the controls of `mustOffer` missing.
inline QStringList keyboardFindings(const QList<Node>& shown, const QList<Node>& tabbed, bool stuck,
                                    const QStringList& mustOffer) {
    static const QStringList windows{"frame", "window", "dialog", "application"};
    QStringList findings;
    QHash<QString, int> reached;  // role|name → how many times Tab landed there
    QSet<QString> reachedNames;
    for (const Node& node : tabbed) {
        ++reached[node.role + "|" + node.name];
        reachedNames << (node.name.isEmpty() ? node.role : node.name);
    }
    const QString stop = stuck && !tabbed.isEmpty()
                             ? " (the focus stopped moving at " + tabbed.last().label() + ")"
                             : QString();
    for (const Node& node : shown) {
        if (!node.is("focusable") || windows.contains(node.role)) {
            continue;
        }
        if (node.name.isEmpty() && node.container.isEmpty()) {
            findings << node.role + QStringLiteral(" without a name (focusable) at %1,%2 %3x%4")
                                        .arg(node.extents.x())
                                        .arg(node.extents.y())
                                        .arg(node.extents.width())
                                        .arg(node.extents.height());
        }
        if (!node.is("enabled") && !node.is("sensitive")) {
            continue;  // a disabled control is rightly skipped by Tab
        }
        // A row of exclusive choices (segments, radio buttons) is one stop:
        // Tab enters it at the chosen one and the arrows move within it.
        static const QStringList choices{"check box", "radio button", "toggle button"};
        const bool groupReached = choices.contains(node.role) &&
                                  std::any_of(tabbed.cbegin(), tabbed.cend(), [&](const Node& other) {
                                      return other.role == node.role &&
                                             other.extents.y() == node.extents.y() &&
                                             other.extents.height() == node.extents.height() &&
                                             (other.extents.right() + 1 == node.extents.left() ||
                                              node.extents.right() + 1 == other.extents.left());
                                  });
        int& landed = reached[node.role + "|" + node.name];
        if (landed > 0) {
            --landed;  // one reached control answers for one shown
        } else if (groupReached) {
            // reached through its neighbour in the row
        } else if (node.container.isEmpty() || !reachedNames.contains(node.container)) {
            findings << node.label() + ": Tab does not reach it" + stop;
        }
    }
    for (const QString& name : mustOffer) {
        const bool offered = std::any_of(shown.cbegin(), shown.cend(), [&](const Node& node) {
            return node.name == name && node.is("focusable");
        });
        if (!offered) {
            findings << QStringLiteral("no focusable control named \"%1\" on the bus").arg(name);
        }
    }
    return findings;
}

}  // namespace screen_audit

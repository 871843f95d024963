#pragma once

#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <functional>
#include <optional>

// The headless sway of scripts/wayland-session, asked through its own IPC
// (swaymsg): which windows it shows, and input as a seat's pointer and a
// virtual keyboard (wtype) deliver it.
class SwayProbe {
public:
    SwayProbe();
    ~SwayProbe();
    bool isRunning() const;

    // Every window (a container with a pid) sway has now.
    QList<QJsonObject> windows() const;
    // Waits for a window event ("new", "focus", "fullscreen_mode", ...) whose
    // container matches; events are read from sway as they happen.
    std::optional<QJsonObject> waitForWindow(const std::function<bool(const QJsonObject&)>& matches,
                                             int timeoutMs);

    // Drops the events read so far: the next wait sees only what follows.
    void forget();

    // The session's pointer, in the desktop's logical pixels, and its
    // keyboard by evdev key code (28 Return, 1 Escape, 57 Space): each event
    // in a frame of its own, in the order sent.
    void moveTo(QPoint point) const;
    void press() const;
    void release() const;
    void drag(QPoint from, QPoint to) const;
    void keyCode(int code) const;
    // A key by its xkb name, e.g. "Return", "Escape", typed by wtype.
    void key(const QString& name) const;

    static bool swaymsg(const QStringList& arguments, QByteArray* out = nullptr);
    // One line to the session's input (scripts/wayland-session).
    static void input(const QByteArray& line);

private:
    QProcess m_events;
    QByteArray m_buffer;
};

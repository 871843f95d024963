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

    // The pointer, in the desktop's logical pixels.
    void moveTo(QPoint point) const;
    void press() const;
    void release() const;
    void drag(QPoint from, QPoint to) const;
    // A key by its xkb name, e.g. "Return", "Escape".
    void key(const QString& name) const;
    // wtype's own arguments, e.g. {"-M", "ctrl", "-k", "Right", "-m", "ctrl"}.
    void type(const QStringList& arguments) const;

    static bool swaymsg(const QStringList& arguments, QByteArray* out = nullptr);

private:
    QProcess m_events;
    QByteArray m_buffer;
};

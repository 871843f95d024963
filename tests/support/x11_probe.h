#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>

// A second X client that looks at the windows of a program under test the
// way a window manager would: which top-level windows a process maps, their
// title, size and size hints; and it can press their close button.
class X11Probe {
public:
    X11Probe();
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool isConnected() const { return m_display != nullptr; }

    // Call before starting the process: map notifications are collected from then on.
    void watchMaps();
    // Waits for a top-level window of `pid` to be mapped; its id, or nothing on time-out.
    std::optional<unsigned long> waitForMappedWindow(long long pid, int timeoutMs);

    // Mapped top-level windows of `pid`.
    QList<unsigned long> mappedWindowsOf(long long pid);
    QString title(unsigned long window);
    QSize size(unsigned long window);
    QPoint position(unsigned long window);
    QSize minimumSize(unsigned long window);
    QSize screenSize();
    // What a window manager sends when the user clicks the close button.
    void sendDeleteWindow(unsigned long window);

private:
    long long pidOf(unsigned long window);
    void* m_display = nullptr;
};

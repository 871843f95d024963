#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <optional>

struct xcb_connection_t;

// A second X client that sees, for the process it is told about, when its
// first top-level window is mapped and when that window is first drawn into
// (the DAMAGE extension reports the first put-image of its backing store):
// the times a user sees the window frame and its first content. Works under a
// reparenting window manager: it follows the client window itself, not the
// frame the manager puts around it. Times are in ms on the clock handed in.
class WindowWatch : public QObject {
public:
    WindowWatch();
    ~WindowWatch() override;
    bool isConnected() const { return m_connection != nullptr; }

    // Forget the last process's windows and watch for `pid`'s.
    void reset(long long pid, const QElapsedTimer* clock);
    std::optional<double> mappedAt() const { return m_mappedAt; }
    std::optional<double> paintedAt() const { return m_paintedAt; }
    // A window of `pid` covering at least this size was mapped (the capture overlay).
    void setLargeSize(int width, int height) {
        m_largeWidth = width;
        m_largeHeight = height;
    }
    std::optional<double> largeMappedAt() const { return m_largeMappedAt; }
    bool largeUnmapped() const { return m_largeUnmapped; }
    int screenWidth() const { return m_screenWidth; }
    int screenHeight() const { return m_screenHeight; }

    // Reads what the X server sent; the socket notifier calls it too.
    void drain();

private:
    void track(unsigned int window);
    long long pidOf(unsigned int window);
    void onMapped(unsigned int window);

    xcb_connection_t* m_connection = nullptr;
    unsigned int m_root = 0;
    unsigned char m_damageEvent = 0;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    int m_largeWidth = 1 << 30;
    int m_largeHeight = 1 << 30;
    std::unique_ptr<QSocketNotifier> m_notifier;
    long long m_pid = -1;
    const QElapsedTimer* m_clock = nullptr;
    QHash<unsigned int, unsigned int> m_damages;  // window -> damage object
    unsigned int m_window = 0;                    // the first mapped window of m_pid
    std::optional<double> m_mappedAt;
    std::optional<double> m_paintedAt;
    std::optional<double> m_largeMappedAt;
    unsigned int m_largeWindow = 0;
    bool m_largeUnmapped = false;
};

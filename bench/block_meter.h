#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>

// Watches the event loop: a tick that comes late by more than its interval
// means the UI thread was busy that long.
class BlockMeter : public QObject {
public:
    BlockMeter() {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, (now - m_last) / 1e6 - 5);
            m_last = now;
        });
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop() {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_longest = 0;
};

// Prints "name  min / median / max unit" for a series of measurements.
inline void printFigures(const char* name, QList<double> values, const char* unit, const char* goal) {
    if (values.isEmpty()) {
        std::printf("%-44s no figures\n", name);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%-44s min %7.1f  median %7.1f  max %7.1f %-3s  goal %s\n", name, values.first(),
                values.at(values.size() / 2), values.last(), unit, goal);
}

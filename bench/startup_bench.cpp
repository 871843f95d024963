// Start-up of the real program on a desktop session (bench/run-startup starts
// an X server, a window manager, a session bus and an unlocked keyring)
// against a bare Qt 6 window, each quibbet run right after a floor run:
//   - map: process start to its window being mapped;
//   - first paint: to the first drawing into that window (X DAMAGE), and the
//     gap between map and paint;
//   - first usable screen: to the log line the program prints when the
//     welcome screen hands over ("Route on top: NAME", NAME not "/"); the
//     floor's is its first paint;
//   - CPU time of all the process's threads and its RSS, PSS and USS (its
//     own pages, shared with no other process), read when
//     that screen is up (the floor's at its first paint), and the CPU time
//     spent between map and first paint: on a busy machine the wall-clock
//     gap is mostly waiting for a core, the CPU time is the program's work.
// Usage: bench_startup [RUNS]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>

#include "floor_figures.h"
#include "window_watch.h"

namespace {

struct Sample {
    double mapMs = -1;
    double paintMs = -1;
    double usableMs = -1;
    double cpuMs = -1;
    double mapCpuMs = -1;    // CPU time when the map was seen
    double paintCpuMs = -1;  // and when the first paint was
    double rssMb = -1;
    double pssMb = -1;
    double ussMb = -1;  // the process's own pages: private clean + dirty
    QString screen;
};

double memoryMb(qint64 pid, const QByteArray& field) {
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return -1;
}

// Time on a CPU of every thread so far, in ms (the scheduler's ns count).
double cpuMs(qint64 pid) {
    double total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (file.open(QIODevice::ReadOnly)) {
            total += file.readAll().split(' ').first().toDouble() / 1e6;
        }
    }
    return total;
}

Sample runOnce(WindowWatch& watch, const QString& program, bool waitForRoute) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quibbet.shell.debug=true"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    Sample sample;
    QElapsedTimer clock;
    QEventLoop loop;
    QByteArray errors;
    auto finished = [&] {
        return watch.paintedAt() && (!waitForRoute || sample.usableMs >= 0);
    };
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, [&] {
        errors += process.readAllStandardError();
        qsizetype end = 0;
        while ((end = errors.indexOf('\n')) >= 0) {
            const QByteArray line = errors.left(end);
            errors.remove(0, end + 1);
            const qsizetype at = line.indexOf("Route on top: ");
            if (at >= 0 && sample.usableMs < 0) {
                const QByteArray name = line.mid(at + 14).trimmed();
                if (name != "/") {
                    sample.usableMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                    sample.screen = QString::fromUtf8(name);
                }
            }
        }
        if (finished()) {
            loop.quit();
        }
    });
    // Besides reading the CPU time at map and paint: events xcb has already
    // read into its queue give no socket wake-up.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        watch.drain();
        if (watch.mappedAt() && sample.mapCpuMs < 0) {
            sample.mapCpuMs = cpuMs(process.processId());
        }
        if (watch.paintedAt() && sample.paintCpuMs < 0) {
            sample.paintCpuMs = cpuMs(process.processId());
        }
        if (finished()) {
            loop.quit();
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);

    clock.start();
    process.start(program, {});
    watch.reset(process.processId(), &clock);
    poll.start(1);
    loop.exec();
    poll.stop();
    watch.drain();

    if (process.state() == QProcess::Running && finished()) {
        sample.mapMs = watch.mappedAt().value_or(-1);
        sample.paintMs = watch.paintedAt().value_or(-1);
        if (!waitForRoute) {
            sample.usableMs = sample.paintMs;
        }
        sample.cpuMs = cpuMs(process.processId());
        sample.rssMb = memoryMb(process.processId(), "Rss:");
        sample.pssMb = memoryMb(process.processId(), "Pss:");
        sample.ussMb = memoryMb(process.processId(), "Private_Clean:") +
                       memoryMb(process.processId(), "Private_Dirty:");
    } else {
        std::fprintf(stderr, "%s: no first %s (%s)\n", qPrintable(program),
                     watch.paintedAt() ? "usable screen" : "paint",
                     process.state() == QProcess::Running ? "time-out" : "ended");
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
    watch.reset(-1, nullptr);
    return sample;
}

struct Series {
    QList<double> map, paint, gap, gapCpu, usable, cpu, rss, pss, uss;
    void add(const Sample& s) {
        if (s.paintMs < 0) {
            return;
        }
        map << s.mapMs;
        paint << s.paintMs;
        gap << s.paintMs - s.mapMs;
        if (s.mapCpuMs >= 0 && s.paintCpuMs >= 0) {
            gapCpu << s.paintCpuMs - s.mapCpuMs;
        }
        usable << s.usableMs;
        cpu << s.cpuMs;
        rss << s.rssMb;
        pss << s.pssMb;
        uss << s.ussMb;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    WindowWatch watch;
    if (!watch.isConnected()) {
        std::fputs("needs an X server with the DAMAGE extension (bench/run-startup starts one)\n", stderr);
        return 1;
    }
    const QString floorProgram = bin + QStringLiteral("/bench_bare_window");
    const QString quibbet = bin + QStringLiteral("/quibbet");

    runOnce(watch, floorProgram, false);  // the page cache warmed for both
    runOnce(watch, quibbet, true);
    Series floor;
    Series ours;
    QString screen;
    for (int i = 0; i < runs; ++i) {
        floor.add(runOnce(watch, floorProgram, false));
        const Sample sample = runOnce(watch, quibbet, true);
        ours.add(sample);
        if (!sample.screen.isEmpty()) {
            screen = sample.screen;
        }
    }
    std::printf("start-up, %d runs each, interleaved; first usable screen: %s\n", runs, qPrintable(screen));
    const char* bare = "bare Qt window";
    printAgainstFloor("start-up: window mapped", ours.map, floor.map, "ms", bare);
    printAgainstFloor("start-up: first paint", ours.paint, floor.paint, "ms", bare);
    printAgainstFloor("start-up: map to first paint", ours.gap, floor.gap, "ms", bare);
    printAgainstFloor("start-up: CPU time from map to paint", ours.gapCpu, floor.gapCpu, "ms", bare);
    printAgainstFloor("start-up: first usable screen", ours.usable, floor.usable, "ms", bare);
    printAgainstFloor("start-up: CPU time to usable screen", ours.cpu, floor.cpu, "ms", bare);
    printAgainstFloor("start-up: RSS at usable screen", ours.rss, floor.rss, "MB", bare);
    printAgainstFloor("start-up: PSS at usable screen", ours.pss, floor.pss, "MB", bare);
    printAgainstFloor("start-up: USS at usable screen", ours.uss, floor.uss, "MB", bare);
    return 0;
}

// Start-up cost of quibbet against a bare Qt window built beside it:
// time from process start to the first mapped window, and proportional set
// size (PSS) 3 s after start. Runs each program several times, alternating,
// and reports medians. Needs an X server (bench/run-startup starts one).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "x11_probe.h"

namespace {

struct Sample {
    double mapMs = -1;
    double pssMb = -1;
};

double pssMb(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Pss:")) {
            return line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return -1;
}

Sample runOnce(const QString& program) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("QT_LOGGING_RULES", "*.debug=false");

    X11Probe x;
    x.watchMaps();
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    Sample sample;
    if (!process.waitForStarted()) {
        return sample;
    }
    if (x.waitForMappedWindow(process.processId(), 20000)) {
        sample.mapMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    const qint64 left = 3000 - clock.elapsed();
    if (left > 0) {
        QThread::msleep(static_cast<unsigned long>(left));
    }
    sample.pssMb = pssMb(process.processId());
    process.kill();
    process.waitForFinished();
    return sample;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QString floor = bin + "/bench_bare_window";
    const QString quibbet = bin + "/quibbet";

    std::vector<double> floorMs, floorPss, appMs, appPss;
    runOnce(floor);  // warm the page cache for both
    runOnce(quibbet);
    for (int i = 0; i < runs; ++i) {
        const Sample f = runOnce(floor);
        const Sample q = runOnce(quibbet);
        floorMs.push_back(f.mapMs);
        floorPss.push_back(f.pssMb);
        appMs.push_back(q.mapMs);
        appPss.push_back(q.pssMb);
    }
    const double fm = median(floorMs), fp = median(floorPss), am = median(appMs), ap = median(appPss);
    std::printf("runs per program: %d (medians)\n", runs);
    std::printf("%-22s %10s %10s\n", "", "map (ms)", "PSS (MB)");
    std::printf("%-22s %10.1f %10.1f\n", "bare Qt window (floor)", fm, fp);
    std::printf("%-22s %10.1f %10.1f\n", "quibbet", am, ap);
    std::printf("%-22s %10.2fx %9.2fx\n", "ratio to floor", am / fm, ap / fp);
    return 0;
}

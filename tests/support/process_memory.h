#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// What the tests that bound memory read of a process, and whether they can
// trust it.
namespace quibbet::test {

// Under AddressSanitizer resident sizes hold its shadow memory: meaningless.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// A line of /proc/<pid>/<file> that starts with `key`, without the key, or
// empty (the process is gone, or this is no Linux). `pid` may be "self".
inline QByteArray procLine(const QString& pid, const QString& file, const QByteArray& key) {
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/%1/%2").arg(pid, file));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(key)) {
                return line.mid(key.size()).simplified();
            }
        }
    }
#endif
    return {};
}

// Peak resident memory in kB, -1 when it cannot be read.
inline qint64 peakResidentKb(const QString& pid = QStringLiteral("self")) {
    const QByteArray value = procLine(pid, QStringLiteral("status"), "VmHWM:");
    bool ok = false;
    const qint64 kb = value.split(' ').value(0).toLongLong(&ok);
    return ok ? kb : -1;
}

}  // namespace quibbet::test

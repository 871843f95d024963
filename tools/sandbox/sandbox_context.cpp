/*
 * Small helpers for random text, timestamps and stdout lines that the other code shares.
 */
#include "sandbox_context.h"

#include <QRandomGenerator>
#include <cstdio>

namespace quibbet::sandbox {

QString randomText(int length, QByteArrayView alphabet) {
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        // bounded() excludes its upper limit, so the index stays within the alphabet, which must
        // not be empty.
        text += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(static_cast<int>(alphabet.size()))]);
    }
    return text;
}

QString isoText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

void printLine(const QString& line) {
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
}

}  // namespace quibbet::sandbox

#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Helpers shared by the fuzz targets.
namespace quibbet::fuzz {

// Qt's messages would flood the fuzzer's output and slow every run down;
// a fatal one still ends the run so the fuzzer reports it.
inline void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "qFatal: %s\n", qPrintable(message));
        std::abort();
    }
}

inline void silenceQt() {
    qInstallMessageHandler(quietMessages);
}

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The objects a reader of records may be handed from one answer: the answer
// itself and the elements of its lists (Jira wraps records in "values" and
// the like).
inline QList<QJsonObject> objectsIn(const QByteArray& text) {
    QList<QJsonObject> objects;
    const QJsonDocument document = QJsonDocument::fromJson(text);
    auto addElements = [&objects](const QJsonArray& array) {
        for (const QJsonValue& element : array) {
            if (element.isObject()) {
                objects.append(element.toObject());
            }
        }
    };
    if (document.isArray()) {
        addElements(document.array());
    }
    if (document.isObject()) {
        const QJsonObject root = document.object();
        objects.append(root);
        for (const QJsonValue& member : root) {
            if (member.isObject()) {
                objects.append(member.toObject());
            } else if (member.isArray()) {
                addElements(member.toArray());
            }
        }
    }
    return objects;
}

// A broken promise of the reader under test: the fuzzer reports it as a crash.
#define QUIBBET_FUZZ_CHECK(condition)                                                           \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (false)

}  // namespace quibbet::fuzz

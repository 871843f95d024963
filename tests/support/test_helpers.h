#pragma once

#include <QDirIterator>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <exception>

#include "backend/network_errors.h"
#include "core/platform_services.h"

namespace quibbet::test {

// The files below `folder` (at any depth) whose names match `pattern`.
inline QStringList filesUnder(const QString& folder, const QString& pattern) {
    QStringList found;
    QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    return found;
}

// The debug log while a LogCapture lives.
class LogCapture {
public:
    LogCapture() {
        m_previous = qInstallMessageHandler(&LogCapture::collect);
        lines().clear();
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
        lines().append(message);
    }
    QtMessageHandler m_previous;
};

// The debug log's line when the route `name` comes on top.
inline QByteArray routeOnTopLine(const QString& name) {
    return "Route on top: " + name.toUtf8();
}

// Records the addresses the app asks the desktop to open.
struct RecordingOpener : UrlOpener {
    QList<QUrl>* opened;
    explicit RecordingOpener(QList<QUrl>* list) : opened(list) {}
    bool openUrl(const QUrl& url) override {
        opened->append(url);
        return true;
    }
};

// A desktop without any handler: records the addresses and opens none.
struct FailingOpener : UrlOpener {
    QList<QUrl>* tried;
    explicit FailingOpener(QList<QUrl>* list) : tried(list) {}
    bool openUrl(const QUrl& url) override {
        tried->append(url);
        return false;
    }
};

// The text of what `call` threw: a NetworkException's message, a
// QuibbetApiException's text, "other: " + anything else, or "no error".
template <typename Call>
QString errorOf(Call&& call) {
    try {
        call();
    } catch (const NetworkException& error) {
        return error.errorMessage();
    } catch (const QuibbetApiException& error) {
        return QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("no error");
}

}  // namespace quibbet::test

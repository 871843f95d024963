#pragma once

#include <QLocalServer>
#include <QPointer>

#include "core/platform_services.h"

class QLocalSocket;

namespace quibbet {

// Keeps one running app per user and carries "quibbet://" addresses and the
// command line's actions (--capture, --record) to it.
// A second start with an address hands the address over a local socket in
// the user's runtime folder and ends; the running instance takes it only
// from the same user and only when it is a well-formed address of the scheme.
// The first instance also takes an address from its own command line and
// from file-open events (how macOS hands scheme addresses to an app).
class SingleInstanceUrlService : public UrlSchemeService {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxUrlBytes = 4096;

    explicit SingleInstanceUrlService(QObject* parent = nullptr);
    ~SingleInstanceUrlService() override;

    // The socket of the running instance for this user.
    static QString socketPath();
    // True when an instance is already listening.
    static bool isRunning();
    // Sends `url` to the running instance; false when none took it.
    static bool handOver(const QString& url);
    // Asks the running instance to do `action`; false when none took it.
    static bool handOver(DesktopAction action);
    // How an action travels on the socket: never a valid address, so
    // nothing outside this user's own command line can ask for it.
    static QByteArray messageFor(DesktopAction action);

    // Becomes the running instance; false with a log line when that fails.
    bool listen();
    // Passes on an action, or checks `url` and passes it on as a received
    // address, or drops it.
    void deliver(const QByteArray& message);

    static bool isAcceptableUrl(const QByteArray& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onNewConnection();
    void readFrom(QLocalSocket* socket);

    QLocalServer m_server;
};

}  // namespace quibbet

#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

namespace quibbet {

class HotKeyService;

// The app's system-wide shortcuts: Ctrl+Shift+B (command+shift+B on macOS)
// takes a screenshot for the whole life of the process; Ctrl+Shift+S stops a
// running recording and is held only while one runs.
class HotKeyController : public QObject {
    Q_OBJECT
public:
    static HotKeyController& instance();

    // How the menus and the countdown name the two combinations: with the
    // command and shift signs on macOS, by their key names elsewhere.
    static QString captureShortcutText();
    static QString stopShortcutText();

    // Drops whatever this process still holds, so registering starts clean.
    void unregisterAll();
    // The capture combination. Where it cannot be had, a log line and the app goes on.
    void registerHotkeys();
    // The stop combination, while a recording runs.
    void registerStopHotkey();
    void unregisterStopHotkey();

    // What the capture combination does: only with a session token (or when
    // reporting without Jira), the capture; its error reaches the caller.
    QCoro::Task<void> runCaptureHotkey();
    // Whether someone may report: a session token, or reporting without Jira.
    static QCoro::Task<bool> mayReport();

private:
    HotKeyController() = default;
    HotKeyService* service();
    void onKeyDown(const QString& identifier);

    QPointer<HotKeyService> m_service;
    QString m_captureId;
    QString m_stopId;
};

}  // namespace quibbet

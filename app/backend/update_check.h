#pragma once

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace quibbet {

// Once a day per server version, tells the user that a newer version of the
// app is out: a dialog that cannot be dismissed when the major or minor
// version differs, an ordinary one (at most once per report screen) otherwise.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    // `screen` hosts the dialogs; the checker lives and dies with it.
    explicit UpdateChecker(QWidget* screen);

    QCoro::Task<void> checkForUpdate(QString runningVersion);

    static bool areMajorAndMinorDifferent(const QString& server, const QString& running);
    // Compared number by number: 1.9.0 is older than 1.10.0. A text that is
    // not a dotted version is never newer.
    static bool isOlderVersion(const QString& running, const QString& server);
    static QString dayMarkerKey(const QDate& day);

private:
    void showDialog(bool mandatory);
    QPointer<QWidget> m_screen;
    bool m_optionalShown = false;
};

}  // namespace quibbet

#pragma once

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>
#include <functional>

namespace quibbet {

// What the check asks the screen to show: nothing, the ordinary dialog, or the
// one that cannot be dismissed.
enum class UpdateOffer { None, Optional, Mandatory };

// Once a day per server version, finds out whether the user is to be told that
// a newer version of the app is out: a dialog that cannot be dismissed when the
// major or minor version differs, an ordinary one (at most once per checker,
// that is per report screen) otherwise. The screen that runs the check shows
// the dialog; the day marker is written once an offer has been made.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    // Gone with `parent`: a check whose checker went away meanwhile answers None.
    explicit UpdateChecker(QObject* parent = nullptr);

    // Calls `show` with the offer (not with None) before the day marker is
    // written; answers the offer made. Errors are printed, never thrown.
    QCoro::Task<UpdateOffer> checkForUpdate(QString runningVersion, std::function<void(UpdateOffer)> show);

    static bool areMajorAndMinorDifferent(const QString& server, const QString& running);
    // Compared number by number: 1.9.0 is older than 1.10.0. A text that is
    // not a dotted version is never newer.
    static bool isOlderVersion(const QString& running, const QString& server);
    static QString dayMarkerKey(const QDate& day);

private:
    bool m_optionalShown = false;
};

}  // namespace quibbet

/*
 * Decides whether a newer server version is offered to the user, and how insistently. A check
 * fetches the server's version, drops it if today's marker already holds that version, and goes on
 * only when the running version is older. areMajorAndMinorDifferent then picks between the
 * mandatory and the optional dialog. The marker is stored after the offer is shown, so a check
 * that ends without an offer leaves no marker behind.
 */
#include "update_check.h"

#include <QPointer>
#include <QSettings>

#include "core/logging.h"
#include "quibbet_api_managers.h"

namespace quibbet {
namespace {

// The numbers of a dotted version, or nothing when it is not one.
std::optional<QList<int>> numbersOf(const QString& version) {
    QList<int> numbers;
    for (const QString& piece : version.split(QLatin1Char('.'))) {
        bool ok = false;
        const int number = piece.toInt(&ok);
        // One bad piece rejects the whole version: "1.x" and "1..2" both give nothing, while
        // "1.10.0" gives 1, 10, 0.
        if (!ok || number < 0) {
            return std::nullopt;
        }
        numbers.append(number);
    }
    return numbers;
}

}  // namespace

UpdateChecker::UpdateChecker(QObject* parent) : QObject(parent) {}

QString UpdateChecker::dayMarkerKey(const QDate& day) {
    return QStringLiteral("last_update_check_") + day.toString(Qt::ISODate);
}

bool UpdateChecker::areMajorAndMinorDifferent(const QString& server, const QString& running) {
    const QStringList s = server.split(QLatin1Char('.'));
    const QStringList r = running.split(QLatin1Char('.'));
    // Without a minor piece there is nothing to compare, so an older running version leads to the
    // optional offer.
    if (s.size() < 2 || r.size() < 2) {
        return false;
    }
    if (s.at(0) != r.at(0)) {
        return true;
    }
    return s.at(1).left(1) != r.at(1).left(1);
}

bool UpdateChecker::isOlderVersion(const QString& running, const QString& server) {
    const auto r = numbersOf(running);
    const auto s = numbersOf(server);
    if (!r || !s) {
        return false;
    }
    // The shorter version is filled up with zeros: 1.2 equals 1.2.0, and 1.2 against 1.2.1 is
    // decided at the third place, where 0 < 1.
    for (qsizetype i = 0; i < std::max(r->size(), s->size()); ++i) {
        const int a = r->value(i, 0);
        const int b = s->value(i, 0);
        if (a != b) {
            return a < b;
        }
    }
    return false;
}

QCoro::Task<UpdateOffer> UpdateChecker::checkForUpdate(QString runningVersion,
                                                       std::function<void(UpdateOffer)> show) {
    // The checker can be destroyed while the fetch is suspended, so this pointer is tested before
    // any member is touched again.
    QPointer<UpdateChecker> self(this);
    UpdateOffer offer = UpdateOffer::None;
    try {
        // The plain preferences store: ~/.config/quibbet/preferences.conf, named
        // here so that it never depends on the application object's names.
        QSettings settings(QStringLiteral("quibbet"), QStringLiteral("preferences"));
        // Taken before the fetch, so a check that runs past midnight still belongs to the day it
        // began.
        const QString key = dayMarkerKey(QDate::currentDate());
        QuibbetAuthApiManager manager;
        const QString server = co_await manager.fetchCurrentVersion();
        if (!self) {
            co_return UpdateOffer::None;  // the report screen went away meanwhile
        }
        // The marker's value is the server version, so another release on the same day is still
        // offered.
        if (settings.value(key).toString() == server) {
            consolePrint(QStringLiteral("Dialog is presented ") + server + QLatin1Char('.'));
            co_return UpdateOffer::None;
        }
        const bool different = runningVersion != server;
        consolePrint(QStringLiteral("Now: ") + runningVersion + QStringLiteral(" | SERVER: ") + server +
                     QStringLiteral(" | Different: ") +
                     (different ? QStringLiteral("true") : QStringLiteral("false")));
        // A server version that differs but is not newer, or that cannot be read as numbers,
        // brings no offer.
        if (!different || !isOlderVersion(runningVersion, server)) {
            co_return UpdateOffer::None;
        }
        if (areMajorAndMinorDifferent(server, runningVersion)) {
            offer = UpdateOffer::Mandatory;
        } else if (!m_optionalShown) {
            // Set before show runs, so another check on this checker cannot offer the optional
            // dialog a second time meanwhile.
            m_optionalShown = true;
            offer = UpdateOffer::Optional;
        } else {
            co_return UpdateOffer::None;
        }
        if (show) {
            show(offer);
        }
        settings.setValue(key, server);
        // Forces the write now, so that status() reports on it.
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            throw std::runtime_error("preferences could not be written");
        }
    } catch (const std::exception& error) {
        consolePrint(QStringLiteral("Error checking update: ") + QString::fromUtf8(error.what()));
    }
    // When only the marker could not be written, the offer already shown is still answered; a
    // failed fetch answers None.
    co_return offer;
}

}  // namespace quibbet

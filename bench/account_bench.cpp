// What the report folder costs a report. The report screen, the editor, the
// drafts and the publishing ask for the workspace folder dozens of times per
// report; each lookup used to read the session's site from the keychain (one
// round trip to the Secret Service). The account keeps the site for the
// session, so a lookup is one turn of the event loop and a folder check.
//
// Per run, 36 lookups one after the other (what one report's way through the
// app asks), in microseconds of wall time:
// - the lookups as the app makes them now, beside 36 bare event-loop turns
//   (what an answer from the event loop cannot go below);
// - 36 keychain reads of the session's site (what the lookups cost before),
//   beside the same floor.
// Needs a keyring: bench/keyring-session bin/bench_account [RUNS]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <chrono>

#include "attachments/user_directory.h"
#include "await.h"
#include "core/async.h"
#include "floor_figures.h"
#include "persistence/account_service.h"
#include "persistence/keychain_store.h"
#include "test_main.h"

using namespace quibbet;
using quibbet::test::await;

namespace {

constexpr int kLookups = 36;

template <typename Body>
double microseconds(Body body) {
    QElapsedTimer timer;
    timer.start();
    body();
    return timer.nsecsElapsed() / 1e3;
}

QCoro::Task<void> lookups() {
    for (int i = 0; i < kLookups; ++i) {
        co_await UserDirectory::getWorkspaceDirectory();
    }
}

QCoro::Task<void> keychainReads() {
    for (int i = 0; i < kLookups; ++i) {
        co_await KeychainStore::read(QStringLiteral("mSelectedWorkspace"));
    }
}

QCoro::Task<void> turns() {
    for (int i = 0; i < kLookups; ++i) {
        co_await sleepFor(std::chrono::milliseconds(0));
    }
}

}  // namespace

int main(int argc, char** argv) {
    test::prepareEnvironment();
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 30;
    AccountService::instance().setSignInEmail(QStringLiteral("bench@example.com"));
    await(KeychainStore::remove(QStringLiteral("mSelectedWorkspace")));
    await(UserDirectory::getWorkspaceDirectory());  // the one read of the session

    QList<double> now;
    QList<double> before;
    QList<double> floor;
    for (int run = 0; run < runs; ++run) {
        floor << microseconds([] { await(turns()); });
        now << microseconds([] { await(lookups()); });
        before << microseconds([] { await(keychainReads()); });
    }
    printAgainstFloor("account: 36 report folder lookups", now, floor, "µs", "36 event-loop turns");
    printAgainstFloor("account: 36 keychain reads (the old lookup)", before, floor, "µs",
                      "36 event-loop turns");
    return 0;
}

// Publishing to Jira and the drafts screen at the sizes that matter, against
// a quibbet-sandbox of its own. Reports
//   - publishing a report of five 20 MB files: the peak memory growth over
//     the idle program (the files stream from disk) and the longest time the
//     UI thread was blocked (a 5 ms timer whose late ticks are the blocks);
//   - the drafts screen with 500 drafts in 10 projects: the time from the
//     answers of the sandbox to the finished list, the longest block, and the
//     issue-type requests made.
// Needs a Secret Service (bench/run-publishing starts one). Goals: growth
// under 40 MB, no block over 50 ms; the list within 300 ms, one request per project.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "attachments/file_manager.h"
#include "block_meter.h"
#include "await.h"
#include "jira/jira_publisher.h"
#include "jira_reporting/drafts_screen.h"
#include "jira_reporting/drafts_widgets.h"
#include "jira_session.h"
#include "test_main.h"

using namespace quibbet;

namespace {

// A line of /proc/self/status in megabytes.
double statusMegabytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

void publishFiveLargeFiles() {
    const QString ws = test::workspaceFolder();
    QStringList files;
    const QByteArray chunk(1024 * 1024, 'r');
    for (int i = 1; i <= 5; ++i) {
        QFile file(ws + QStringLiteral("/clip%1.mov").arg(i));
        file.open(QIODevice::WriteOnly);
        for (int mb = 0; mb < 20; ++mb) {
            file.write(chunk);
        }
        files << file.fileName().section('/', -1);
    }
    Issue issue;
    issue.issueFields.projectId = test::kWeb;
    issue.issueFields.issueTypeId = test::kBug;
    issue.issueFields.summary = QStringLiteral("Five recordings");
    issue.issueFields.description = IssueDescription::fromText(QStringLiteral("Large files"));

    // Let the idle program settle, then forget the peak so far.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const double idle = statusMegabytes("VmRSS:");
    BlockMeter meter;
    meter.start();
    QElapsedTimer clock;
    clock.start();
    const PublishOutcome outcome = test::await(JiraPublisher::publishToJira(issue, files, {}), 600000);
    const double seconds = clock.elapsed() / 1000.0;
    const double block = meter.stop();
    const double peak = statusMegabytes("VmHWM:");
    std::printf(
        "publish 5 x 20 MB: %s, %.1f s, idle RSS %.1f MB, peak %.1f MB, growth %.1f MB%s, "
        "longest UI block %.1f ms\n",
        qPrintable(outcome.issue.key), seconds, idle, peak, peak - idle,
        peakReset ? "" : " (peak not resettable: since start)", block);
}

void draftsScreenWith500Drafts() {
    // Ten projects: the seeded three and seven the site does not know.
    QStringList projects{test::kWeb, test::kMob, QStringLiteral("10002")};
    for (int p = 0; p < 7; ++p) {
        projects << QString::number(20000 + p);
    }
    for (int i = 0; i < 500; ++i) {
        Draft draft;
        draft.publishable = true;
        draft.issueFields.projectId = projects.at(i % projects.size());
        draft.issueFields.issueTypeId = test::kBug;
        draft.issueFields.summary = QStringLiteral("Draft number %1").arg(i);
        draft.issueFields.description = IssueDescription::fromText(QStringLiteral("Steps"));
        draft.attachments = {QStringLiteral("%1.png").arg(i)};
        draft.oneTwoThreeEntries = MarkerNotes{};
        test::await(FileManager::saveToDrafts(draft, QString::number(1700000000000000LL + i)));
    }
    for (int run = 0; run < 3; ++run) {
        BlockMeter meter;
        meter.start();
        QElapsedTimer clock;
        clock.start();
        DraftsScreen screen;
        screen.resize(1280, 660);
        screen.show();
        qint64 loadedAt = -1;
        qint64 firstShownAt = -1;
        QObject::connect(&screen, &DraftsScreen::redrawn, [&] { loadedAt = clock.elapsed(); });
        QTimer firstShown;
        firstShown.setInterval(1);
        QObject::connect(&firstShown, &QTimer::timeout, [&] {
            if (firstShownAt < 0 && !screen.items().isEmpty()) {
                firstShownAt = clock.elapsed();
            }
        });
        firstShown.start();
        while (loadedAt < 0 && clock.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        const qint64 firstRedraw = loadedAt;
        // The issue types arrive after the list is drawn; their entries update then.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        std::printf(
            "drafts screen, 500 drafts in 10 projects (run %d): first entries %lld ms, whole list %lld ms "
            "after "
            "opening, %lld entries, %d issue-type requests, longest UI block %.1f ms\n",
            run + 1, firstShownAt, firstRedraw, static_cast<long long>(screen.items().size()),
            screen.issueTypeRequests(), meter.stop());
    }
}

}  // namespace

int main(int argc, char** argv) {
    test::prepareEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::SandboxProcess sandbox;
    if (!sandbox.start()) {
        std::fprintf(stderr, "the sandbox did not start\n");
        return 1;
    }
    sandbox.useForAppWithAtlassian();
    test::signInToAcme(sandbox);
    publishFiveLargeFiles();
    draftsScreenWith500Drafts();
    return 0;
}

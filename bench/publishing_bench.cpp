// Publishing to Jira and the drafts screen at the sizes that matter, against
// a quibbet-sandbox of its own that answers at once. Every figure is printed
// beside a floor measured in the same run:
//   - publishing a report of five 20 MB files: the peak memory of the program
//     (its peak RSS, reset before each run) against the idle program's RSS
//     just before, so the ratio is the growth the upload costs (the files
//     stream from disk); and the longest time the UI thread was blocked (a
//     5 ms timer whose late ticks are the blocks) against what the same meter
//     reads on the idle event loop over as long a span;
//   - the drafts screen with 500 drafts in 10 projects: the time from opening
//     to the first entries painted and to the whole list made, against
//     reading the same 500 files and parsing their JSON, bare (what any list
//     of them has to do before it can order a single group); the longest
//     block while it opens and Jira's answers fill it in, against the idle
//     event loop; and, as wall-clock time moves with the machine's load, the
//     UI thread's CPU time until the whole list is made, against the CPU
//     time of that bare read and parse. The issue-type requests made are
//     told alongside.
// Needs a Secret Service (bench/run-publishing starts one). Goals: growth
// under 40 MB, no block over 50 ms; the list within 300 ms, one request per
// project. Usage: bench_publishing [RUNS] (default 5).
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "attachments/file_manager.h"
#include "await.h"
#include "block_meter.h"
#include "floor_figures.h"
#include "jira/jira_publisher.h"
#include "jira_session.h"
#include "report/drafts_screen.h"
#include "report/drafts_widgets.h"
#include "test_main.h"

using namespace quibbet;

namespace {

constexpr int kDrafts = 500;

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

// The calling thread's CPU time in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Runs the event loop for `ms`, handling whatever comes.
void runEventLoopFor(qint64 ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(ms - clock.elapsed()));
    }
}

// Runs the event loop until `done` holds or `ms` have passed.
template <typename Done>
bool runEventLoopUntil(Done done, qint64 ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

// The longest block the meter sees on the idle event loop over `ms`: its own
// lateness on this machine at this moment.
double idleBlockFor(qint64 ms) {
    BlockMeter meter;
    meter.start();
    runEventLoopFor(ms);
    return meter.stop();
}

QStringList writeLargeFiles() {
    const QString ws = test::workspaceFolder();
    QStringList files;
    const QByteArray chunk(1024 * 1024, 'r');
    for (int i = 1; i <= 5; ++i) {
        QFile file(ws + QStringLiteral("/clip%1.mov").arg(i));
        if (file.size() != 20 * chunk.size()) {
            file.open(QIODevice::WriteOnly);
            for (int mb = 0; mb < 20; ++mb) {
                file.write(chunk);
            }
        }
        files << file.fileName().section('/', -1);
    }
    return files;
}

void publishFiveLargeFiles(int runs) {
    Issue issue;
    issue.issueFields.projectId = test::kWeb;
    issue.issueFields.issueTypeId = test::kBug;
    issue.issueFields.summary = QStringLiteral("Five recordings");
    issue.issueFields.description = IssueDescription::fromText(QStringLiteral("Large files"));

    QList<double> peaks, idles, blocks, idleBlocks;
    bool peakReset = true;
    for (int run = 0; run < runs; ++run) {
        const QStringList files = writeLargeFiles();
        runEventLoopFor(200);  // let the idle program settle, then forget the peak so far
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        peakReset = peakReset && clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        const double idle = statusMegabytes("VmRSS:");
        BlockMeter meter;
        meter.start();
        QElapsedTimer clock;
        clock.start();
        const PublishOutcome outcome = test::await(JiraPublisher::publishToJira(issue, files, {}), 600000);
        const qint64 span = clock.elapsed();
        const double block = meter.stop();
        const double peak = statusMegabytes("VmHWM:");
        const double idleBlock = idleBlockFor(span);
        std::printf(
            "publish 5 x 20 MB (run %d): %s, %.1f s, idle RSS %.1f MB, peak %.1f MB, growth %.1f MB%s, "
            "longest UI block %.1f ms (idle loop %.1f ms)\n",
            run + 1, qPrintable(outcome.issue.key), span / 1000.0, idle, peak, peak - idle,
            peakReset ? "" : " (peak not resettable: since start)", block, idleBlock);
        peaks << peak;
        idles << idle;
        blocks << block;
        idleBlocks << idleBlock;
    }
    printAgainstFloor("publish 5 × 20 MB: peak memory (RSS)", peaks, idles, "MB", "idle program");
    printAgainstFloor("publish 5 × 20 MB: longest UI block", blocks, idleBlocks, "ms", "idle event loop");
}

void writeDrafts() {
    // Ten projects: the seeded three and seven the site does not know.
    QStringList projects{test::kWeb, test::kMob, QStringLiteral("10002")};
    for (int p = 0; p < 7; ++p) {
        projects << QString::number(20000 + p);
    }
    for (int i = 0; i < kDrafts; ++i) {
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
}

// The floor of the list: the same files listed, read and parsed as JSON on
// one thread, with nothing made of them.
struct BareRead {
    double ms = 0;
    double cpuMs = 0;
};
BareRead bareReadAndParse(const QString& folder) {
    const double cpu = threadCpuMs();
    QElapsedTimer clock;
    clock.start();
    int parsed = 0;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files, QDir::NoSort)) {
        QFile file(entry.filePath());
        if (file.open(QIODevice::ReadOnly)) {
            parsed += QJsonDocument::fromJson(file.readAll()).isObject() ? 1 : 0;
        }
    }
    const BareRead read{clock.nsecsElapsed() / 1e6, threadCpuMs() - cpu};
    if (parsed != kDrafts) {
        std::fprintf(stderr, "the floor parsed %d drafts, not %d\n", parsed, kDrafts);
    }
    return read;
}

// The moment a draft entry is first painted.
class FirstEntryPainted : public QObject {
public:
    explicit FirstEntryPainted(const QElapsedTimer& clock) : m_clock(clock) {
        qApp->installEventFilter(this);
    }
    ~FirstEntryPainted() override { qApp->removeEventFilter(this); }
    qint64 at() const { return m_at; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_at < 0 && event->type() == QEvent::Paint && qobject_cast<DraftItem*>(watched)) {
            m_at = m_clock.elapsed();
        }
        return false;
    }

private:
    const QElapsedTimer& m_clock;
    qint64 m_at = -1;
};

bool picturesSettled(const DraftsScreen& screen) {
    const QList<RemotePicture*> pictures = screen.findChildren<RemotePicture*>();
    return std::none_of(pictures.begin(), pictures.end(),
                        [](const RemotePicture* p) { return p->state() == RemotePicture::State::Loading; });
}

void draftsScreenWith500Drafts(int runs) {
    writeDrafts();
    const QString folder = test::draftsFolder();
    QList<double> firstShown, wholeList, blocks, floors, idleBlocks, listCpu, floorCpu;
    for (int run = 0; run < runs; ++run) {
        const BareRead bare = bareReadAndParse(folder);
        floors << bare.ms;
        floorCpu << bare.cpuMs;
        BlockMeter meter;
        meter.start();
        QElapsedTimer clock;
        clock.start();
        FirstEntryPainted painted(clock);
        const double cpuAtOpening = threadCpuMs();
        double cpuAtList = -1;
        qint64 listMadeAt = -1;
        qint64 jiraAt = -1;
        qint64 span = 0;
        {
            DraftsScreen screen;
            QObject::connect(&screen, &DraftsScreen::redrawn, [&] {
                if (listMadeAt < 0) {
                    listMadeAt = clock.elapsed();
                    cpuAtList = threadCpuMs();
                }
            });
            QObject::connect(&screen, &DraftsScreen::jiraRefreshed, [&] { jiraAt = clock.elapsed(); });
            screen.resize(1280, 660);
            screen.show();
            // Drawn, Jira's answers in, and every picture they name fetched and shown.
            const bool settled = runEventLoopUntil(
                [&] {
                    return listMadeAt >= 0 && jiraAt >= 0 && painted.at() >= 0 && picturesSettled(screen);
                },
                60000);
            span = clock.elapsed();
            const double block = meter.stop();
            std::printf(
                "drafts screen, %d drafts in 10 projects (run %d): first entries painted %lld ms, whole list "
                "%lld ms (UI thread CPU %.1f ms), Jira's answers in %lld ms after opening%s; %lld entries, "
                "%d issue-type requests, longest UI block %.1f ms; floor: bare read and parse %.1f ms "
                "(CPU %.1f ms)\n",
                kDrafts, run + 1, painted.at(), listMadeAt, cpuAtList - cpuAtOpening, jiraAt,
                settled ? "" : " (not settled in 60 s)", static_cast<long long>(screen.items().size()),
                screen.issueTypeRequests(), block, bare.ms, bare.cpuMs);
            if (listMadeAt >= 0) {
                wholeList << listMadeAt;
                listCpu << cpuAtList - cpuAtOpening;
            }
            if (painted.at() >= 0) {
                firstShown << painted.at();
            }
            blocks << block;
        }
        runEventLoopFor(100);  // the closed screen's leftovers
        idleBlocks << idleBlockFor(span);
    }
    printAgainstFloor("drafts screen (500): first entries shown", firstShown, floors, "ms",
                      "bare read + parse of the 500 files");
    printAgainstFloor("drafts screen (500): whole list", wholeList, floors, "ms",
                      "bare read + parse of the 500 files");
    printAgainstFloor("drafts screen (500): UI-thread CPU to whole list", listCpu, floorCpu, "ms",
                      "CPU of the bare read + parse");
    printAgainstFloor("drafts screen (500): longest UI block", blocks, idleBlocks, "ms", "idle event loop");
}

}  // namespace

int main(int argc, char** argv) {
    test::prepareEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    test::SandboxProcess sandbox;
    if (!sandbox.start()) {
        std::fprintf(stderr, "the sandbox did not start\n");
        return 1;
    }
    sandbox.useForAppWithAtlassian();
    test::signInToAcme(sandbox);
    publishFiveLargeFiles(runs);
    draftsScreenWith500Drafts(runs);
    return 0;
}

// Reading drafts and sweeping the workspace folder at the sizes a heavy user
// reaches: 1,000 Jira drafts, 1,000 without-Jira drafts, 5,000 workspace files.
// Runs in a throw-away HOME; no credential store is needed (the workspace
// folder falls back to "default").
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "attachments/file_manager.h"
#include "attachments/user_directory.h"
#include "await.h"
#include "core/file_io.h"
#include "jira_reporting/jira_drafts.h"
#include "report/dashboard_files.h"
#include "without_jira/without_jira_draft_manager.h"

using namespace quibbet;
using quibbet::test::await;

namespace {

// Fills a draft whose fields vary with i so the files are not identical. Project ids cycle through
// seven values, so i = 8 gives 10001, and the attachments become 8.png and 8.mov.
// BM_ClearUnusedFiles depends on those names: they decide which workspace files count as used.
Draft sampleDraft(int i) {
    Draft draft;
    draft.publishable = true;
    draft.issueFields.projectId = QString::number(10000 + i % 7);
    draft.issueFields.summary = QStringLiteral("Checkout button does nothing on the second try #%1").arg(i);
    draft.issueFields.issueTypeId = QStringLiteral("10001");
    draft.issueFields.description = IssueDescription::fromText(QString(400, QLatin1Char('d')));
    draft.issueFields.labels = {QStringLiteral("checkout"), QStringLiteral("regression")};
    draft.issueFields.priorityId = QStringLiteral("3");
    draft.issueFields.assigneeId = std::optional<QString>();
    draft.attachments = {QStringLiteral("%1.png").arg(i), QStringLiteral("%1.mov").arg(i)};
    draft.oneTwoThreeEntries =
        MarkerNotes{{0, {{1, QStringLiteral("here")}, {2, QStringLiteral("and here")}}}};
    return draft;
}

// The folder is emptied and refilled before the timed loop, because the library may call this
// function several times while it looks for an iteration count. The drafts stay on disk afterwards
// for BM_ClearUnusedFiles.
void BM_ListJiraDrafts(benchmark::State& state) {
    const QString folder = await(UserDirectory::getDraftsDirectory());
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (int i = 0; i < state.range(0); ++i) {
        writeFileAtomically(folder + QStringLiteral("/%1.json").arg(1718000000000000LL + i),
                            sampleDraft(i).toJson());
    }
    for (auto _ : state) {
        // DoNotOptimize keeps the compiler from dropping a list that nobody reads.
        benchmark::DoNotOptimize(await(JiraDrafts::loadDrafts()));
    }
}

// One set of details is saved under the ids 0 to 999, so each draft gets an id of its own; only
// the listing is timed.
void BM_ListWithoutJiraDrafts(benchmark::State& state) {
    QDir(WithoutJiraDraftManager::draftsFolder()).removeRecursively();
    IssueDetails details{QStringLiteral("Web"),   QStringLiteral("Bug"),          QString(),
                         QStringLiteral("Title"), QString(400, QLatin1Char('d')), QStringLiteral("works"),
                         QStringLiteral("fails"), {QStringLiteral("1.png")},      std::nullopt};
    for (int i = 0; i < state.range(0); ++i) {
        WithoutJiraDraftManager::saveDraft(details, QString::number(i));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(WithoutJiraDraftManager::listDrafts());
    }
}

void BM_ClearUnusedFiles(benchmark::State& state) {
    const QString workspace = await(UserDirectory::getWorkspaceDirectory());
    for (auto _ : state) {
        // The sweep deletes most of these files, so each pass has to write them again; the pause
        // keeps 5,000 writes out of the figure.
        state.PauseTiming();
        // The 1,000 drafts written above keep 1,000 of these (and would keep their
        // edited images and states); the other 4,000 are left-overs that go.
        for (int i = 0; i < state.range(0); ++i) {
            writeFileAtomically(workspace + QStringLiteral("/%1.png").arg(i), "x");
        }
        state.ResumeTiming();
        await(DashboardFiles::clearUnusedFiles());
    }
}

}  // namespace

// Benchmarks run in the order they are registered. BM_ClearUnusedFiles has to come after
// BM_ListJiraDrafts, whose drafts keep 0.png to 999.png; run alone through a filter, it finds none
// of them.
BENCHMARK(BM_ListJiraDrafts)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListWithoutJiraDrafts)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearUnusedFiles)->Arg(5000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QTemporaryDir home;
    // The environment is set before the application object and the first path lookup, so no folder
    // is resolved in the real home.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("QT_LOGGING_RULES", "quibbet.*=false");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // In test mode QStandardPaths uses folders under ~/.qttest, which still lie inside the
    // temporary HOME.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

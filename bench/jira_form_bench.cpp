// The Jira form against a sandbox that delays every Jira answer by 300 ms:
// how soon the form is ready after a project is chosen, how long the project
// selector takes to filter 20 projects, and how many requests ten drop-downs
// showing the same avatar make; over HTTP/1.1 and, when nghttpx is there,
// over HTTP/2. The form's and the selector's figures stand beside a floor
// taken right after each of their runs: the very requests that run sent,
// sent again by a bare client, each as soon as the answer it needs is in
// (bench/bare_jira_client.h).
// Usage: bench_jira_form [RUNS] (default 7). Run: bench/run-jira-form
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "await.h"
#include "bare_jira_client.h"
#include "block_meter.h"
#include "core/app_config.h"
#include "floor_figures.h"
#include "jira/atlassian_manager.h"
#include "jira/jira_services.h"
#include "jira_reporting/jira_selectors.h"
#include "jira_reporting/ticket_jira_details.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "sandbox_process.h"
#include "test_main.h"
#include "ui/image_loader.h"
#include "wait_until.h"

using namespace quibbet;
using quibbet::test::await;

namespace {

const int kDelayMs =
    qEnvironmentVariableIsSet("BENCH_DELAY_MS") ? qEnvironmentVariableIntValue("BENCH_DELAY_MS") : 300;
int runs = 7;
const QString kAcme = QStringLiteral("a3c1e0f2-5b7d-4e9a-8c6b-1d2f3e4a5b6c");
const QString kEmptyCo = QStringLiteral("e7f8a9b0-c1d2-4e3f-9a4b-5c6d7e8f9a0b");

void delay(test::SandboxProcess& sandbox, const QString& path) {
    sandbox.inject({{"path", path}, {"delayMs", kDelayMs}, {"count", 100000}});
}

void delayEveryJiraAnswer(test::SandboxProcess& sandbox, const QString& site, const QStringList& projects) {
    const QString api = "/ex/jira/" + site + "/rest/api/3/";
    for (const char* path :
         {"project/search", "issuetype/project", "label", "user/assignable/search", "priority"}) {
        delay(sandbox, api + path);
    }
    for (const QString& project : projects) {
        delay(sandbox, api + "project/" + project + "/properties/verUrl");
        for (const char* type : {"10004", "10005", "10006"}) {
            delay(sandbox, api + "issue/createmeta/" + project + "/issuetypes/" + type);
        }
    }
    const QString agile = "/ex/jira/" + site + "/rest/agile/1.0/board";
    delay(sandbox, agile);
    for (int board = 1; board <= 3; ++board) {
        delay(sandbox, agile + "/" + QString::number(board) + "/sprint");
    }
}

// The pooled figures of one protocol, each beside its floor, for the table.
struct ProtocolFigures {
    QList<double> ready, readyFloor;
    QList<double> filtering, filteringFloor;
};

// A bare client of the gateway the app is pointed at now, with the token the
// app holds now (a renewal would leave the first one stale).
std::unique_ptr<BareJiraClient> bareClient() {
    const std::optional<QString> token = await(SessionManagerWrapper().token());
    return std::make_unique<BareJiraClient>(AppConfig::instance().atlassianApiUrl(),
                                            token.value_or(QString()).toUtf8(),
                                            AppConfig::instance().atlassianApiCleartextHttp2());
}

// Twenty property reads at once, through the Jira client and bare.
void measureJiraCalls(test::SandboxProcess& sandbox, const QString& accessToken, const char* protocol) {
    QElapsedTimer timer;
    timer.start();
    std::vector<QCoro::Task<JiraProperty>> reads;
    for (int i = 0; i < 20; ++i) {
        reads.push_back(AtlassianApiManager().fetchForgeApp(kAcme, "10000"));
    }
    for (auto& read : reads) {
        await(std::move(read));
    }
    std::printf("[%s] 20 property reads at once through the Jira client: %.1f ms\n", protocol,
                timer.nsecsElapsed() / 1e6);
    QNetworkAccessManager network;
    timer.restart();
    QList<QNetworkReply*> replies;
    QUrl url = AppConfig::instance().atlassianApiUrl();
    url.setPath("/ex/jira/" + kAcme + "/rest/api/3/project/10000/properties/verUrl");
    for (int i = 0; i < 20; ++i) {
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
        request.setAttribute(QNetworkRequest::Http2DirectAttribute,
                             AppConfig::instance().atlassianApiCleartextHttp2());
        replies << network.get(request);
    }
    waitUntil([&] {
        return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); });
    });
    const bool http2 = replies.first()->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    std::printf("[%s] 20 property reads at once, bare: %.1f ms (HTTP/2 used: %s)\n", protocol,
                timer.nsecsElapsed() / 1e6, http2 ? "yes" : "no");
    qDeleteAll(replies);
    Q_UNUSED(sandbox);
}

// Choosing a project until the form shows its fields, and until the
// priority of the chosen type has arrived as well.
bool measureForm(const JiraWorkspace& site, const char* protocol, test::SandboxProcess& sandbox,
                 BareJiraClient& bare, ProtocolFigures& figures) {
    TicketJiraDetails form(site, {});
    form.resize(520, 900);
    form.show();
    // Loaded, and the project selector's filtering over as well, so that the
    // reads logged during the first choice are the choice's own.
    if (!waitUntil([&] {
            auto* selector = form.findChild<JiraProjectSelector*>();
            return form.isSettled() && selector && !selector->isFiltering();
        })) {
        std::fprintf(stderr, "The form did not load\n");
        return false;
    }
    const QList<JiraProject> projects = jiraProjects();
    for (const JiraProject& project : projects) {
        QList<double> shown, ready, blocked, shownFloor, readyFloor;
        QList<BareJiraClient::Read> reads;
        BlockMeter meter;
        for (int run = 0; run < runs; ++run) {
            sandbox.clearRequests();
            QElapsedTimer timer;
            timer.start();
            meter.start();
            form.onSelectProject(project);
            waitUntil([&] { return !form.isLoading(); });
            shown << timer.nsecsElapsed() / 1e6;
            // Settled: the create screen read, its priorities and extra fields shown.
            waitUntil([&] { return form.isSettled(); });
            ready << timer.nsecsElapsed() / 1e6;
            blocked << meter.stop();
            reads = BareJiraClient::readsIn(sandbox.requests());
            const std::optional<QList<double>> answered = bare.send(reads);
            if (!answered) {
                return false;
            }
            // The form shows its fields once every read but the create
            // screen's is in; that one brings the priorities and extra fields.
            double allButScreen = 0;
            double all = 0;
            for (qsizetype i = 0; i < reads.size(); ++i) {
                all = std::max(all, answered->at(i));
                if (!reads.at(i).path.contains(QLatin1String("/issue/createmeta/"))) {
                    allButScreen = std::max(allButScreen, answered->at(i));
                }
            }
            shownFloor << allButScreen;
            readyFloor << all;
        }
        std::printf(
            "[%s] choose %-16s fields shown %7.1f ms (bare %6.1f), every field and priority in"
            " %7.1f ms (bare %6.1f; %lld reads, %lld extra fields), longest UI block %5.1f ms\n",
            protocol, qPrintable(project.name.value_or("?")), medianOf(shown), medianOf(shownFloor),
            medianOf(ready), medianOf(readyFloor), static_cast<long long>(reads.size()),
            static_cast<long long>(form.extraFields().size()), medianOf(blocked));
        figures.ready += ready;
        figures.readyFloor += readyFloor;
    }
    return true;
}

// A site of 20 projects, one in five with the product's Jira app switched off.
QList<JiraProject> filterProjectsGiven() {
    QList<JiraProject> given;
    for (int i = 0; i < 20; ++i) {
        const QString id = QString::number(30000 + i);
        given.append(
            JiraProject{id, {}, QString("P" + QString::number(i)), QString("Project " + QString::number(i))});
    }
    return given;
}

void setUpFilterSite(test::SandboxProcess& sandbox) {
    QJsonArray twenty;
    QStringList ids;
    for (int i = 0; i < 20; ++i) {
        const QString id = QString::number(30000 + i);
        ids << id;
        twenty.append(QJsonObject{{"id", id},
                                  {"key", QString("P" + QString::number(i))},
                                  {"name", QString("Project " + QString::number(i))},
                                  {"verUrl", QJsonObject{{"url", "u"}, {"enabled", i % 5 != 0}}}});
    }
    sandbox.control("POST", "/__control/jira-projects", {{"siteId", kEmptyCo}, {"projects", twenty}});
    delayEveryJiraAnswer(sandbox, kEmptyCo, ids);
    await(AtlassianManager::instance().setSelectedWorkspace({kEmptyCo, "Empty Co", "https://e.example", {}}));
}

// Filtering 20 projects, one property read each, all at once.
bool measureFiltering(const char* protocol, test::SandboxProcess& sandbox, BareJiraClient& bare,
                      ProtocolFigures& figures) {
    const QList<JiraProject> given = filterProjectsGiven();
    QList<BareJiraClient::Read> reads;
    qsizetype remaining = 0;
    for (int run = 0; run < runs; ++run) {
        sandbox.clearRequests();
        QElapsedTimer timer;
        timer.start();
        JiraProjectSelector selector(false, std::nullopt, given, {}, {});
        waitUntil([&] { return !selector.isFiltering(); });
        figures.filtering << timer.nsecsElapsed() / 1e6;
        remaining = selector.remaining().size();
        reads = BareJiraClient::readsIn(sandbox.requests());
        const std::optional<QList<double>> answered = bare.send(reads);
        if (!answered) {
            return false;
        }
        figures.filteringFloor << *std::max_element(answered->begin(), answered->end());
    }
    std::printf("[%s] filter 20 projects (%lld remain): %7.1f ms (bare, the same %lld reads: %6.1f ms)\n",
                protocol, static_cast<long long>(remaining), medianOf(figures.filtering),
                static_cast<long long>(reads.size()), medianOf(figures.filteringFloor));
    return true;
}

// The figures of one protocol as rows of the shared table.
void printTableRows(const char* protocol, const ProtocolFigures& figures) {
    const QByteArray ready = QString("Jira form: project → every field (%1, +%2 ms)")
                                 .arg(QLatin1String(protocol))
                                 .arg(kDelayMs)
                                 .toUtf8();
    printAgainstFloor(ready.constData(), figures.ready, figures.readyFloor, "ms", "bare client, same reads");
    const QByteArray filter = QString("Jira form: filter 20 projects (%1, +%2 ms)")
                                  .arg(QLatin1String(protocol))
                                  .arg(kDelayMs)
                                  .toUtf8();
    printAgainstFloor(filter.constData(), figures.filtering, figures.filteringFloor, "ms",
                      "bare client, same reads");
}

// nghttpx in front of the sandbox, taking HTTP/2 without TLS and passing each
// request on over HTTP/1.1 with as many connections as it needs; the app is
// pointed at it. Nothing when nghttpx is not installed.
std::unique_ptr<QProcess> startHttp2Proxy(const test::SandboxProcess& sandbox) {
    const QString program = QStandardPaths::findExecutable("nghttpx", {"/usr/sbin", "/usr/bin"});
    if (program.isEmpty()) {
        return nullptr;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    auto proxy = std::make_unique<QProcess>();
    proxy->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proxy->start(program, {"--conf=/dev/null", "--workers=1", "--no-via", "--no-ocsp",
                           QString("--frontend=127.0.0.1,%1;no-tls").arg(port),
                           QString("--backend=127.0.0.1,%1").arg(sandbox.url().port()),
                           "--backend-connections-per-host=100", "--accesslog-file=/dev/null",
                           "--errorlog-file=/dev/stderr", "--log-level=WARN"});
    if (!proxy->waitForStarted(5000)) {
        return nullptr;
    }
    const bool listening = waitUntil(
        [&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(100);
        },
        10000);
    if (!listening) {
        std::fprintf(stderr, "nghttpx did not start listening\n");
        return nullptr;
    }
    qputenv("QUIBBET_ATLASSIAN_API_URL", QString("http://127.0.0.1:%1").arg(port).toUtf8());
    qputenv("QUIBBET_ATLASSIAN_API_CLEARTEXT_HTTP2", "true");
    AppConfig::reload();
    return proxy;
}

}  // namespace

int main(int argc, char** argv) {
    test::prepareEnvironment();
    // Warnings stay; the form's debug lines of every load would bury the figures.
    qputenv("QT_LOGGING_RULES", "quibbet.*.debug=false");
    QApplication app(argc, argv);
    if (argc > 1) {
        runs = std::max(1, QByteArray(argv[1]).toInt());
    }
    test::SandboxProcess sandbox;
    if (!sandbox.start()) {
        std::fprintf(stderr, "The sandbox did not start\n");
        return 1;
    }
    sandbox.useForAppWithAtlassian();
    const QJsonObject tokens = sandbox.control("POST", "/__control/issue-atlassian-tokens").toObject();
    await(SessionManagerWrapper().setToken(tokens["access_token"].toString()));
    await(SecureStorageManager::instance().setRefreshToken(tokens["refresh_token"].toString()));
    const JiraWorkspace acme{kAcme, "Acme", "https://acme.atlassian.net", {}};
    await(AtlassianManager::instance().setSelectedWorkspace(acme));
    delayEveryJiraAnswer(sandbox, kAcme, {"10000", "10001", "10002", "10003"});

    // Every Jira request reads the stored token; what one read costs here.
    {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 20; ++i) {
            await(SessionManagerWrapper().token());
        }
        std::printf("stored token read: %.1f ms each (20 in a row)\n", timer.nsecsElapsed() / 1e6 / 20);
        timer.restart();
        std::vector<QCoro::Task<std::optional<QString>>> reads;
        for (int i = 0; i < 20; ++i) {
            reads.push_back(SessionManagerWrapper().token());
        }
        for (auto& read : reads) {
            await(std::move(read));
        }
        std::printf("stored token read: 20 at once in %.1f ms\n", timer.nsecsElapsed() / 1e6);
        timer.restart();
        for (int i = 0; i < 5; ++i) {
            await(SecureStorageManager::instance().setPrefProject(
                QString(), test::SandboxProcess::kOAuthClientId, kAcme));
        }
        std::printf("preferred project write: %.1f ms each (5 in a row)\n", timer.nsecsElapsed() / 1e6 / 5);
    }

    measureJiraCalls(sandbox, tokens["access_token"].toString(), "HTTP/1.1");
    std::printf("Every Jira answer delayed by %d ms; medians of %d runs\n", kDelayMs, runs);
    {
        ProtocolFigures figures;
        const std::unique_ptr<BareJiraClient> bare = bareClient();
        if (!measureForm(acme, "HTTP/1.1", sandbox, *bare, figures)) {
            return 1;
        }
        setUpFilterSite(sandbox);
        if (!measureFiltering("HTTP/1.1", sandbox, *bare, figures)) {
            return 1;
        }
        printTableRows("HTTP/1.1", figures);
    }

    // Jira Cloud's gateway speaks HTTP/2, where every request of the form
    // shares one connection; the sandbox speaks HTTP/1.1, where Qt opens at
    // most six connections per host. When nghttpx is installed, the figures
    // are taken once more through it, HTTP/2 from the first byte.
    std::unique_ptr<QProcess> proxy = startHttp2Proxy(sandbox);
    if (proxy) {
        measureJiraCalls(sandbox, tokens["access_token"].toString(), "HTTP/2");
        ProtocolFigures figures;
        const std::unique_ptr<BareJiraClient> bare = bareClient();
        await(AtlassianManager::instance().setSelectedWorkspace(acme));
        if (!measureForm(acme, "HTTP/2", sandbox, *bare, figures)) {
            return 1;
        }
        await(AtlassianManager::instance().setSelectedWorkspace(
            {kEmptyCo, "Empty Co", "https://e.example", {}}));
        if (!measureFiltering("HTTP/2", sandbox, *bare, figures)) {
            return 1;
        }
        printTableRows("HTTP/2", figures);
        proxy->terminate();
        proxy->waitForFinished(5000);
        qputenv("QUIBBET_ATLASSIAN_API_URL", sandbox.url().toString().toUtf8());
        qunsetenv("QUIBBET_ATLASSIAN_API_CLEARTEXT_HTTP2");
        AppConfig::reload();
    } else {
        std::printf("nghttpx not found: no HTTP/2 figures\n");
    }

    // Ten drop-downs showing the same avatar at once.
    ui::ImageLoader& loader = ui::ImageLoader::instance();
    loader.resetMemory();
    QDir(loader.diskCacheFolder()).removeRecursively();
    sandbox.clearRequests();
    const QString avatarPath = "/avatars/user/shared";
    QUrl avatar = sandbox.url();
    avatar.setPath(avatarPath);
    std::vector<std::unique_ptr<ui::ImageComboBox>> boxes;
    for (int i = 0; i < 10; ++i) {
        boxes.push_back(std::make_unique<ui::ImageComboBox>(true));
        boxes.back()->addEntry("Robin", avatar);
    }
    waitUntil([&] {
        return std::all_of(boxes.begin(), boxes.end(),
                           [](const auto& box) { return box->loadingCount() == 0; });
    });
    std::printf("ten drop-downs, one avatar: %lld request(s)\n",
                static_cast<long long>(sandbox.requestsTo(avatarPath).size()));
    return 0;
}

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include "atspi_driver.h"
#include "await.h"
#include "core/route_names.h"
#include "legibility.h"
#include "persistence/keychain_store.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "sandbox_process.h"
#include "screen_audit.h"
#include "signed_in_session.h"
#include "test_helpers.h"
#include "test_main.h"
#include "x11_probe.h"

using namespace quibbet;
using quibbet::test::await;
using screen_audit::Node;

// Every screen of the real program, as assistive technology and a person's
// eyes meet it: each focusable control has a name and is reached with Tab,
// and each text stands out from the colour painted behind it (4.5:1, large
// text 3:1). Screens are reached by pressing controls by their names over
// the accessibility bus; colours come from a grab of the X server's screen.
// Grabs are kept in <build>/test-artifacts/accessibility for a look.
class TestE2eAccessibility : public QObject {
    Q_OBJECT
    X11Probe x;
    test::SandboxProcess sandbox;
    // Outlives a single test function: a row that continues from the previous one finds it
    // running. stopApp() ends it together with the record of its steps.
    QProcess app;
    // Everything the program has written to standard error since its last fresh start. It is only
    // appended to during a run, so that offsets into it, such as `mark`, stay valid.
    QByteArray log;
    qsizetype mark = 0;  // the log's length when the last action was taken
    // The window mainWindow() last found, 0 when there is none. Code that reads it directly, for a
    // position or a size, has to call mainWindow() first, because the id can go stale.
    unsigned long window = 0;
    // How the running program was started and the steps it has been taken through.
    QString started;
    // Holds the steps that succeeded, in order; a failed step is not added. reach() compares it
    // with the beginning of a row's steps.
    QStringList taken;
    // Gathers the findings of all rows of everyScreen(), each with its screen's name, for one
    // summary in cleanupTestCase().
    QStringList allFindings;
    // What went wrong on the way to a screen that a user of assistive technology would meet too.
    QStringList navigationFindings;
    const QString acme = QStringLiteral("a3c1e0f2-5b7d-4e9a-8c6b-1d2f3e4a5b6c");
    const QString jiraEmail = QStringLiteral("reporter@example.com");
    const QString noJiraEmail = QStringLiteral("nojira@example.com");
    const QString newEmail = QStringLiteral("newcomer@example.com");

    static QString artifacts() {
        const QString dir = test::buildDir() + "/test-artifacts/accessibility";
        QDir().mkpath(dir);
        return dir;
    }

    QProcessEnvironment appEnvironment() const { return sandbox.programEnvironment(); }

    // --- driving the program -------------------------------------------------

    static bool xdotool(const QStringList& args) { return QProcess::execute("xdotool", args) == 0; }
    bool atspi(const QString& command, const QString& name, int seconds = 30) {
        return runAtspi(app.processId(), command, name, seconds).has_value();
    }
    // What atspi.py printed, one JSON object a line.
    // `keep`, when given, receives what was printed, for a look after the run.
    QList<QJsonObject> atspiLines(const QStringList& args, int timeoutMs, const QString& keep = QString()) {
        QProcess helper;
        helper.start("/usr/bin/python3",
                     QStringList{QStringLiteral(QUIBBET_SOURCE_DIR) + "/tests/e2e/atspi.py"} + args);
        // The result is not looked at: after a timeout the lines printed so far are still read,
        // and the helper is ended when `helper` goes out of scope.
        helper.waitForFinished(timeoutMs);
        const QByteArray printed = helper.readAllStandardOutput();
        // An empty `keep` means no copy is wanted, so the file is then not opened.
        if (QFile file(keep); !keep.isEmpty() && file.open(QIODevice::WriteOnly)) {
            file.write(printed);
        }
        QList<QJsonObject> lines;
        // The output ends in a newline, so the split leaves an empty last piece. It parses to no
        // object and is dropped, as is a line cut short.
        for (const QByteArray& line : printed.split('\n')) {
            const QJsonDocument document = QJsonDocument::fromJson(line);
            if (document.isObject()) {
                lines.append(document.object());
            }
        }
        return lines;
    }

    // Searches the collected log from byte `from` on each round, not just the newest chunk, so a
    // line that arrives in two reads is still found. The default of 20000 gives at most 200 rounds
    // of up to 100 ms each. pressTab() turns `complain` off where it records a miss as a finding
    // instead.
    bool logShows(const QByteArray& line, qsizetype from, int timeoutMs = 20000, bool complain = true) {
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            app.waitForReadyRead(100);
            log += app.readAllStandardError();
            if (log.indexOf(line, from) >= 0) {
                return true;
            }
        }
        if (complain) {
            qWarning().noquote() << "not in the log:" << line << "\n--- log ---\n" << log.right(3000);
        }
        return false;
    }
    // Takes in the output already waiting before setting the mark. Without that, a line caused by
    // an earlier action could be read after the mark and pass for the answer to the next one.
    void takeAction() {
        app.waitForReadyRead(0);
        log += app.readAllStandardError();
        mark = log.size();
    }
    // Forgets windows mapped so far, so that the next wait sees only a new one.
    void forgetMaps() {
        // Each call takes one remembered mapping off the queue; the loop ends when 1 ms passes
        // without another.
        while (x.waitForMappedWindow(app.processId(), 1)) {
        }
    }

    // Asks the sandbox every 200 ms, up to 150 times, until the code has its six characters. If
    // that never happens the last answer is returned, which may be empty, so the failure shows at
    // a later step.
    QString mailedCode() {
        QString code;
        for (int waited = 0; waited < 30000 && code.size() != 6; waited += 200) {
            code = sandbox.control("GET", "/__control/last-code?email=" + newEmail)["code"].toString();
            if (code.size() != 6) {
                QTest::qWait(200);
            }
        }
        return code;
    }

    int draftCount() const {
        int count = 0;
        QDirIterator it(test::testHome(), {"*.json"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The comparison adds 1 or 0. Both folder names are looked for anywhere in the path,
            // so the count does not depend on where below the test home the program keeps its
            // data.
            count += path.contains("/quibbet/") && path.contains("/drafts/");
        }
        return count;
    }

    // The route a tab of the tab bar opens; any other name opens none.
    static QString routeOf(const QString& tab) {
        if (tab == "Report") {
            return routes::kDashboard;
        }
        if (tab == "Drafts") {
            return routes::kDrafts;
        }
        return tab == "Settings" ? routes::kSettings : tab;
    }

    // Presses a tab of the tab bar as assistive technology does, by its name
    // on the bus, and waits for its screen. When that fails (a finding), the
    // mouse clicks the middle of the tab's slot, so the run goes on.
    bool pressTab(const QString& tab) {
        takeAction();
        const QByteArray route = test::routeOnTopLine(routeOf(tab));
        QProcess probe;
        probe.start("/usr/bin/python3", {QStringLiteral(QUIBBET_SOURCE_DIR) + "/tests/e2e/atspi.py", "press",
                                         QString::number(app.processId()), tab, "0"});
        QString failure;
        if (!probe.waitForFinished(20000) || probe.exitCode() != 0) {
            failure = QStringLiteral("no tab \"%1\" to press on the accessibility bus").arg(tab);
        } else if (!logShows(route, mark, 5000, false)) {
            failure = QStringLiteral("tab \"%1\" pressed on the accessibility bus does not open its screen")
                          .arg(tab);
        } else {
            return true;
        }
        if (!navigationFindings.contains(failure)) {
            navigationFindings << failure;
        }
        takeAction();
        mainWindow();
        const int slot = QStringList{"Report", "Drafts", "Settings"}.indexOf(tab);
        const QPoint origin = x.position(window);
        const int width = x.size(window).width();
        return xdotool({"mousemove", QString::number(origin.x() + width * (2 * slot + 1) / 6),
                        QString::number(origin.y() + 30), "click", "1"}) &&
               logShows(route, mark);
    }

    // One step of a row's way to its screen: "wait:NAME", "press:NAME",
    // "type:NAME=TEXT", "code" (the mailed code), "shoot" (a screenshot of a
    // dragged region), "choose:FILE" (through the file dialog), "draft-saved",
    // "tab:NAME" (Report, Drafts, Settings; it waits for the screen).
    bool step(const QString& step) {
        const QString command = step.section(':', 0, 0);
        // Takes everything after the first colon, so a name may contain colons itself:
        // "wait:Attachment 1: *" waits for "Attachment 1: *".
        const QString argument = step.section(':', 1);
        if (command == "wait") {
            return atspi("wait", argument);
        }
        if (command == "press") {
            takeAction();
            return atspi("press", argument);
        }
        if (command == "type" || command == "code") {
            // A "type" argument splits at its first equals sign, so "Summary=checkout button does
            // nothing" goes to the field "Summary". The "code" step has a fixed field and fetches
            // its text from the sandbox.
            const QString field =
                command == "code" ? QStringLiteral("Verification code") : argument.section('=', 0, 0);
            const QString text = command == "code" ? mailedCode() : argument.section('=', 1);
            // The order matters: xdotool types into whatever has the keyboard, so the window gets
            // the focus first, then the field. If either fails, nothing is typed.
            return xdotool({"windowfocus", "--sync", QString::number(mainWindow())}) &&
                   atspi("focus", field) && xdotool({"type", "--delay", "30", text});
        }
        if (command == "shoot" || command == "choose") {
            // Mappings from earlier, such as the main window's own, have to be dropped before the
            // press; otherwise the wait below could return one of them as the window just opened.
            forgetMaps();
            takeAction();
            if (!atspi("press", command == "shoot" ? "Take screenshot" : "Upload files")) {
                return false;
            }
            const std::optional<unsigned long> opened = x.waitForMappedWindow(app.processId(), 20000);
            if (!opened) {
                qWarning() << "no window opened for" << step;
                return false;
            }
            if (command == "shoot") {
                // Drags from 300,250 to 700,550, a region 400 by 300 pixels, with a stop on the
                // way so that the pointer is seen moving while the button is down. Return follows
                // the release.
                return xdotool({"mousemove", "300", "250", "mousedown", "1", "mousemove", "500", "400",
                                "mousemove", "700", "550", "mouseup", "1", "key", "Return"});
            }
            // The file dialog starts with its file name field in focus.
            return xdotool({"windowfocus", "--sync", QString::number(*opened)}) &&
                   xdotool({"type", "--delay", "20", test::testHome() + "/" + argument}) &&
                   xdotool({"key", "Return"});
        }
        if (command == "draft-saved") {
            // Any draft in the test home satisfies this wait, so it tells of a save only while no
            // draft existed before.
            for (int waited = 0; waited < 20000 && draftCount() == 0; waited += 100) {
                QTest::qWait(100);
            }
            return draftCount() > 0;
        }
        if (command == "tab") {
            return pressTab(argument);
        }
        // A misspelt step fails its row instead of being passed over.
        qWarning() << "unknown step" << step;
        return false;
    }

    // --- starting the program in a state --------------------------------------

    void seed(const QString& start) {
        QProcess::execute("secret-tool", {"clear", "server", KeychainStore::kServiceName});
        if (start == "Jira") {
            test::seedSignedInJiraSession(sandbox, jiraEmail, acme);
            await(SecureStorageManager::instance().setPrefProject(
                "10000", test::SandboxProcess::kOAuthClientId, acme));
        } else if (start == "without Jira") {
            const QJsonObject tokens = sandbox.issueTokens(noJiraEmail);
            await(SessionManagerWrapper().setAppToken(tokens.value("appAccessToken").toString()));
            await(SecureStorageManager::instance().setAppRefreshToken(
                tokens.value("appRefreshToken").toString()));
            await(SessionManagerWrapper().setUserEmail(noJiraEmail));
            await(AccountService::instance().rememberSignInEmail(noJiraEmail));
            await(SecureStorageManager::instance().setIsWithoutJira());
        }
    }

    void stopApp() {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(10000);
        }
        started.clear();
        taken.clear();
    }

    // Brings the program to a row's screen: the running one when it has been
    // taken along the first steps of `steps` already, else a fresh start.
    bool reach(const QString& start, const QStringList& steps) {
        // The steps already taken must be a prefix of the row's steps. The Jira form row takes
        // three steps; the editor row has the same three and two more, so only those two run. A
        // row with fewer steps than were taken, or with a different start, gets a fresh program.
        const bool goesOn =
            app.state() == QProcess::Running && start == started && steps.mid(0, taken.size()) == taken;
        qsizetype done = goesOn ? taken.size() : 0;
        if (!goesOn) {
            stopApp();
            seed(start);
            // The log and its mark are reset together, since an offset into the old log means
            // nothing in the new one.
            log.clear();
            mark = 0;
            forgetMaps();
            app.setProcessEnvironment(appEnvironment());
            app.start(test::buildDir() + "/bin/quibbet", {});
            if (!app.waitForStarted()) {
                return false;
            }
            window = 0;
            QElapsedTimer clock;
            clock.start();
            // The wait only paces the loop: a mapped window ends it early, but mainWindow()
            // decides by title whether it is the right one.
            while (mainWindow() == 0 && clock.elapsed() < 20000) {
                x.waitForMappedWindow(app.processId(), 200);
            }
            if (window == 0) {
                qWarning() << "no main window mapped";
                return false;
            }
            // Set only once the main window is up, so a start that failed before this is not
            // continued by a later row.
            started = start;
        }
        // Empty after a fresh start, otherwise unchanged. It grows step by step below, so it
        // matches what the program has really been through.
        taken = steps.mid(0, done);
        for (; done < steps.size(); ++done) {
            if (!step(steps[done])) {
                // The file is named by the step's index alone, so a later failure at the same
                // index replaces the picture and its log.
                const QString picture = artifacts() + "/failed-step-" + QString::number(done) + ".png";
                grabWindow().save(picture);
                log += app.readAllStandardError();
                if (QFile file(picture + ".log"); file.open(QIODevice::WriteOnly)) {
                    file.write(log);
                }
                qWarning().noquote()
                    << "step failed:" << steps[done] << "- the window then:" << picture
                    << (app.state() == QProcess::Running
                            ? QStringLiteral("(still running)")
                            : QStringLiteral("(the program ended with %1)").arg(app.exitCode()));
                // Stopping also clears `taken`, because a half-done step leaves the program in a
                // state that no list of steps describes.
                stopApp();  // the next row starts afresh
                return false;
            }
            taken.append(steps[done]);
        }
        return true;
    }

    // --- looking at the screen -------------------------------------------------

    // The program's main window, titled with its name. The program may
    // replace its X window while it runs; the one last seen is kept while it is mapped.
    unsigned long mainWindow() {
        const QList<unsigned long> mapped = x.mappedWindowsOf(app.processId());
        // The search by title runs only when the known window is no longer mapped. If several
        // windows carry the title, the last in the list is taken; if none does, the result is 0.
        if (!mapped.contains(window)) {
            window = 0;
            for (unsigned long candidate : mapped) {
                window = x.title(candidate) == "Quibbet" ? candidate : window;
            }
        }
        return window;
    }

    QImage grabWindow() {
        if (mainWindow() == 0) {
            return QImage();
        }
        const QPoint origin = x.position(window);
        const QSize size = x.size(window);
        // Window 0 stands for the whole screen, so this cuts out the area the main window covers,
        // in screen coordinates, including anything lying over it. One fixed pixel format keeps
        // grabs comparable.
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, origin.x(), origin.y(), size.width(), size.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The window once its painting has come to rest: two grabs in a row alike
    // (a blinking cursor aside), and different from `before` when one is given.
    QImage settledGrab(const QImage& before = QImage()) {
        QImage previous = grabWindow();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            QTest::qWait(150);
            const QImage next = grabWindow();
            const bool still = legibility::compare(previous, next).pixels == 0;
            // Just after a tab press the old screen may still be showing and perfectly still.
            // Requiring a change from `before` keeps it from being taken for the new one. If no
            // such change comes, the last grab is returned after 5 seconds.
            const bool moved = before.isNull() || legibility::compare(before, next).pixels > 0;
            previous = next;
            if (still && moved) {
                break;
            }
        }
        return previous;
    }

private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = missingDesktopTools(x); !missing.isEmpty()) {
            QSKIP(qPrintable(missing));
        }
        QVERIFY(sandbox.start());
        sandbox.useForAppWithAtlassian();
        // Only this address gets a customer beforehand; `newEmail` does not, since the sign-up
        // rows take it through creating an account.
        sandbox.createCustomer(noJiraEmail);
        // The file the "choose" step picks: the step types the test home followed by this name
        // into the file dialog.
        QFile text(test::testHome() + "/quibbet-a11y-notes.txt");
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Steps to reproduce:\n1. Open the checkout\n2. Press Pay\n");
        text.close();
        x.watchMaps();
    }

    // The instrument first: text painted in known colours reads as WCAG
    // computes them, and a text in its background's colour reads 1:1.
    void readsPaintedText_data() {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("large");
        QTest::newRow("white on white") << QColor(Qt::white) << QColor(Qt::white) << 16 << false;
        // About 2.8:1, well under the 4.5:1 that text of this size needs, so the reader is also
        // tried on a failing colour.
        QTest::newRow("grey hint on white") << QColor(0x9B9B9B) << QColor(Qt::white) << 16 << false;
        QTest::newRow("white on the brand colour") << QColor(Qt::white) << QColor(0x595FF0) << 14 << false;
        QTest::newRow("dark on the field fill") << QColor(0x222222) << QColor(0xF2F2F4) << 14 << false;
        QTest::newRow("a large heading") << QColor(Qt::white) << QColor(0x595FF0) << 28 << true;
    }

    void readsPaintedText() {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QFETCH(int, pixelSize);
        QFETCH(bool, large);
        QImage image(320, pixelSize * 2, QImage::Format_RGB32);
        image.fill(background);
        QPainter painter(&image);
        QFont font = painter.font();
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.setPen(text);
        painter.drawText(image.rect(), Qt::AlignCenter, "Summary, Project, Type");
        painter.end();
        const legibility::Reading reading = legibility::read(image, image.rect());
        const double expected = legibility::contrast(text.rgb(), background.rgb());
        QCOMPARE(QColor(reading.background), background);
        // The background has to match exactly, while the ratio may be off by a tenth, as smoothed
        // glyph edges blend text and background. White on white expects 1, so a reading below 1.1
        // passes.
        QVERIFY2(qAbs(reading.ratio - expected) < 0.1 * expected,
                 qPrintable(QStringLiteral("read %1, painted %2").arg(reading.ratio).arg(expected)));
        QCOMPARE(reading.large, large);
    }

    // Two grabs of one screen tell apart what the previous screen left
    // behind, and not a blinking text cursor.
    void comparesGrabs_data() {
        QTest::addColumn<QString>("leftOver");
        QTest::addColumn<bool>("differs");
        QTest::newRow("the same screen") << "" << false;
        QTest::newRow("a text cursor") << "cursor" << false;
        QTest::newRow("a word of the previous screen") << "word" << true;
        QTest::newRow("a panel of the previous screen") << "panel" << true;
    }

    void comparesGrabs() {
        QFETCH(QString, leftOver);
        QFETCH(bool, differs);
        QImage screen(400, 200, QImage::Format_RGB32);
        screen.fill(QColor(0x595FF0));
        // Shares its pixels with `screen` until the painter starts; then it gets its own copy, and
        // `screen` stays plain.
        QImage other = screen;
        QPainter painter(&other);
        painter.setPen(Qt::white);
        if (leftOver == "cursor") {
            // One pixel wide and 21 tall, the shape of a text cursor, which the comparison has to
            // ignore.
            painter.drawLine(100, 80, 100, 100);
        } else if (leftOver == "word") {
            QFont font = painter.font();
            font.setPixelSize(14);
            painter.setFont(font);
            painter.drawText(QRect(100, 80, 200, 40), Qt::AlignCenter, "Summary");
        } else if (leftOver == "panel") {
            painter.fillRect(QRect(250, 0, 150, 200), Qt::white);
        }
        painter.end();
        QCOMPARE(legibility::compare(screen, other).pixels > 0, differs);
    }

    void cleanupTestCase() {
        stopApp();
        QProcess::execute("secret-tool", {"clear", "server", KeychainStore::kServiceName});
        if (!allFindings.isEmpty()) {
            qInfo().noquote() << "All findings:\n  " + allFindings.join("\n  ");
        }
    }

    // Each row: how the program starts, the steps from there to the screen,
    // and the controls the screen must offer to the keyboard. Rows that go on
    // from the one before keep the running program.
    void everyScreen_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("mustOffer");
        const QStringList tabs{"Report", "Drafts", "Settings"};

        // The list keeps growing, and each row stores a copy of it as it stands. A row thus holds
        // the whole way from the start: run in order it needs just its new steps, and run alone it
        // still reaches its screen.
        QStringList signUp{"wait:Get started"};
        QTest::newRow("slideshow") << "first start" << signUp << QStringList{"Get started"};
        signUp << "press:Get started"
               << "wait:Create account";
        QTest::newRow("landing") << "first start" << signUp << QStringList{"Log in", "Create account"};
        signUp << "press:Create account"
               << "wait:enter your email address";
        QTest::newRow("e-mail") << "first start" << signUp
                                << QStringList{"enter your email address", "Continue"};
        signUp << "type:enter your email address=" + newEmail << "press:Continue"
               << "wait:Verification code";
        QTest::newRow("verification code") << "first start" << signUp << QStringList{"Submit"};
        signUp << "code"
               << "press:Submit"
               << "wait:Confirm";
        QTest::newRow("terms") << "first start" << signUp << QStringList{"Confirm"};
        signUp << "press:I have read and agree to the Terms & Conditions"
               << "press:Confirm"
               << "wait:Log in with Jira account";
        QTest::newRow("Jira or not") << "first start" << signUp
                                     << QStringList{"Log in with Jira account",
                                                    "Log in without Jira account"};

        // A different start state, so reach() ends the sign-up program and seeds the keychain
        // again.
        QTest::newRow("report without Jira") << "without Jira" << QStringList{"wait:Add details without Jira"}
                                             << tabs + QStringList{"Send issue"};

        QStringList jira{"wait:Add Jira details", "wait:Web Storefront", "wait:Medium"};
        QTest::newRow("report with the Jira form") << "Jira" << jira << tabs + QStringList{"Save to drafts"};
        jira << "shoot"
             << "wait:Annotate*";
        QTest::newRow("report with the editor") << "Jira" << jira << QStringList{"Done"};
        jira << "press:Done"
             << "wait:Attachment 1: *";
        QTest::newRow("report with a screenshot") << "Jira" << jira << tabs;
        jira << "choose:quibbet-a11y-notes.txt"
             << "wait:quibbet-a11y-notes*";
        QTest::newRow("report with a file preview") << "Jira" << jira << QStringList{"Done"};
        // The draft must be on disk before the Drafts tab is opened, so that screen is examined
        // with a draft to show.
        jira << "press:Done"
             << "wait:Take screenshot"
             << "type:Summary=checkout button does nothing"
             << "press:Save to drafts"
             << "draft-saved"
             << "wait:Save to drafts"
             << "tab:Drafts";
        QTest::newRow("drafts") << "Jira" << jira << tabs;
        jira << "tab:Settings";
        QTest::newRow("settings") << "Jira" << jira << tabs;
    }

    void everyScreen() {
        QFETCH(QString, start);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, mustOffer);
        const QString screen = QString::fromUtf8(QTest::currentDataTag());
        // Cleared before reach(), which may add to it through pressTab(). Steps taken by an
        // earlier row are not repeated, so their findings stay with that row.
        navigationFindings.clear();
        QVERIFY2(reach(start, steps), "could not reach the screen; see the warnings above");

        const QString kept = artifacts() + "/" + QString(screen).replace(' ', '-');
        // Grabbed before the Tab walk below, which moves the focus and so changes what is painted.
        // The name makes "report with the editor" into "report-with-the-editor.png".
        const QImage shot = settledGrab();
        shot.save(kept + ".png");
        const QList<Node> shown = screen_audit::parse(
            atspiLines({"audit", QString::number(app.processId())}, 60000, kept + ".audit"));
        QVERIFY2(!shown.isEmpty(), "nothing of the program on the accessibility bus");
        const qsizetype focusable = std::count_if(shown.cbegin(), shown.cend(),
                                                  [](const Node& node) { return node.is("focusable"); });
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(mainWindow())}));
        // The number passed grows with the screen: with 10 focusable controls the helper gets 16.
        // The window was focused just before because key presses go to whichever window has the
        // focus.
        const QList<QJsonObject> walk =
            atspiLines({"tab-order", QString::number(app.processId()), QString::number(focusable + 6)},
                       120000, kept + ".tab");
        // A last object with the key "stuck" is a remark about the walk, not a control, so it is
        // cut off before parsing and passed on as a flag.
        const bool stuck = !walk.isEmpty() && walk.last().contains("stuck");
        const QList<Node> tabbed = screen_audit::parse(stuck ? walk.mid(0, walk.size() - 1) : walk);

        QStringList findings = navigationFindings;
        findings += screen_audit::keyboardFindings(shown, tabbed, stuck, mustOffer);
        // Pixel 0,0 of the grab is the window's top left corner, so the window's position is
        // handed over along with it. `window` was refreshed by the mainWindow() call above.
        findings += screen_audit::legibilityFindings(shown, shot, x.position(window));
        // Recorded before the check, because a failing QVERIFY2 returns from the function at once.
        for (const QString& finding : findings) {
            allFindings << screen + ": " + finding;
        }
        QVERIFY2(findings.isEmpty(), qPrintable(QStringLiteral("%1 finding(s) on \"%2\":\n  %3")
                                                    .arg(findings.size())
                                                    .arg(screen, findings.join("\n  "))));
    }

    // Report → Drafts → Settings → Report → Settings → Drafts → Report: each
    // screen, reached from two others, must look the same both times; what
    // the previous screen left where the new one paints nothing tells them apart.
    void tabSwitchLeavesNothingOfThePreviousScreen() {
        if (app.state() != QProcess::Running || started != "Jira") {
            QVERIFY(reach("Jira", {"wait:Add Jira details", "wait:Web Storefront"}));
        }
        navigationFindings.clear();
        takeAction();
        if (!log.mid(log.lastIndexOf("Route on top:")).startsWith(test::routeOnTopLine(routes::kDashboard))) {
            QVERIFY(pressTab("Report"));
        }
        QVERIFY(atspi("wait", "Web Storefront"));
        QString previous = "Report";
        QImage before = settledGrab();
        QHash<QString, QList<std::pair<QString, QImage>>> seen;
        for (const QString tab : {"Drafts", "Settings", "Report", "Settings", "Drafts", "Report"}) {
            QVERIFY(pressTab(tab));
            if (tab == "Report") {
                QVERIFY(atspi("wait", "Web Storefront"));  // the form filled from the site
            }
            before = settledGrab(before);
            before.save(QStringLiteral("%1/%2-from-%3.png").arg(artifacts(), tab, previous));
            seen[tab].append({previous, before});
            previous = tab;
        }
        QStringList findings = navigationFindings;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            const auto& [fromA, a] = it.value()[0];
            const auto& [fromB, b] = it.value()[1];
            const legibility::Difference difference = legibility::compare(a, b);
            if (difference.pixels > 0) {
                const QRect r = difference.bounds;
                findings << QStringLiteral("%1 from %2 and from %3 differ in %4 pixels within %5,%6 %7x%8")
                                .arg(it.key(), fromA, fromB)
                                .arg(difference.pixels)
                                .arg(r.x())
                                .arg(r.y())
                                .arg(r.width())
                                .arg(r.height());
            }
        }
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join("\n  ")));
    }
};

QUIBBET_TEST_MAIN(TestE2eAccessibility)
#include "tst_e2e_accessibility.moc"

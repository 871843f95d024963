/*
 * Checks the places where the application meets other processes: the mail composer, a second start
 * of itself, the browser opener and the desktop's environment variables. Small shell scripts in a
 * temporary folder take the place of the desktop tools; found through PATH, they write what they
 * were given to a record file, which the tests read back. init() restores PATH and clears the
 * record and the captured console lines, so a test may change PATH without undoing it. The socket
 * tests share one socket path, so each service has to be gone before the next one listens.
 */
#include <QDir>
#include <QFileOpenEvent>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "await.h"
#include "core/logging.h"
#include "core/method_channel.h"
#include "core/platform_services.h"
#include "core/url_launcher.h"
#include "email_composer_channel.h"
#include "platform/desktop_url_opener.h"
#include "platform/linux_device_info.h"
#include "platform/single_instance.h"
#include "test_main.h"

using namespace quibbet;

namespace {

// Calls through the channel by its name, as a client would, so it depends on the registration in
// initTestCase().
MethodReply compose(const QVariant& arguments, const QString& method = "composeEmail") {
    return test::await(MethodChannel("desktop_email").invokeMethod(method, arguments));
}

// A stand-in for xdg-email that records its arguments, NUL-separated.
const char* kRecordingComposer = R"(#!/bin/sh
out="$XDG_EMAIL_RECORD"
: > "$out.tmp"
for a in "$@"; do printf '%s\0' "$a" >> "$out.tmp"; done
mv "$out.tmp" "$out"
)";

}  // namespace

// Holds what the scripts and the tests share: the folder with the scripts, the path of the record
// and the console lines seen since the last init().
class TestRunner : public QObject {
    Q_OBJECT
    QTemporaryDir bin;
    // Taken when the object is built, before PATH is changed. init() starts from this value each
    // time, so the variable does not grow from test to test.
    QString originalPath = qEnvironmentVariable("PATH");
    QString record;
    QStringList console;

    // Turns the record back into the argument list. Each argument ends in a NUL, a byte no
    // argument can contain, so "a", "b" is stored as a NUL b NUL and splits into "a", "b" and an
    // empty rest. Empty arguments in between survive. A record that cannot be opened gives an
    // empty list.
    QStringList recordedArguments() {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList args;
        for (const QByteArray& part : file.readAll().split('\0')) {
            args << QString::fromUtf8(part);
        }
        args.removeLast();  // after the last NUL
        return args;
    }

private Q_SLOTS:
    void initTestCase() {
        QFile script(bin.filePath("xdg-email"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(kRecordingComposer);
        // Closed before anything runs it, since Linux refuses to execute a file that is still open
        // for writing.
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        record = bin.filePath("record");
        // Child processes inherit this variable, which is how the script learns where to write.
        qputenv("XDG_EMAIL_RECORD", record.toUtf8());
        EmailComposerChannel::registerChannel();
        // The sink keeps a pointer to this object, so the object has to live as long as lines are
        // logged.
        setConsoleSink([this](const QString& line) { console << line; });
    }
    void init() {
        console.clear();
        QFile::remove(record);
        qputenv("PATH", (bin.path() + ":" + originalPath).toUtf8());
    }

    void composerGetsExactArguments_data() {
        QTest::addColumn<QVariantMap>("args");
        QTest::addColumn<QStringList>("expected");
        // The options come in a fixed order, with the recipient last, whatever the order of the
        // map. Each attachment gets its own --attach, and the recipients stay together in one
        // argument.
        QTest::newRow("everything") << QVariantMap{{"to", "qa@example.com, dev@example.com"},
                                                   {"subject", "Crash on save"},
                                                   {"body", "Steps:\n1. Save"},
                                                   {"attachments", QStringList{"/tmp/a b.png", "/tmp/c.mov"}}}
                                    << QStringList{"--utf8",
                                                   "--subject",
                                                   "Crash on save",
                                                   "--body",
                                                   "Steps:\n1. Save",
                                                   "--attach",
                                                   "/tmp/a b.png",
                                                   "--attach",
                                                   "/tmp/c.mov",
                                                   "--to",
                                                   "qa@example.com, dev@example.com"};
        // An empty recipient leaves out --to completely, instead of passing an empty value.
        QTest::newRow("empty recipient") << QVariantMap{{"to", ""}, {"subject", "S"}, {"body", "B"}}
                                         << QStringList{"--utf8", "--subject", "S", "--body", "B"};
        // Attachments may also come as a list of variants, as long as each one holds text.
        QTest::newRow("no body, attachments only")
            << QVariantMap{{"subject", "S"}, {"attachments", QVariantList{"/x/1.png"}}}
            << QStringList{"--utf8", "--subject", "S", "--attach", "/x/1.png"};
        // A number as recipient, a list as subject and a single text in place of the attachment
        // list are each left out, and the call still succeeds with the body alone.
        QTest::newRow("wrong types count as missing")
            << QVariantMap{{"to", 5}, {"subject", QVariantList{}}, {"body", "B"}, {"attachments", "/x/1.png"}}
            << QStringList{"--utf8", "--body", "B"};
        // One wrong item discards the whole list: /x/1.png is text, yet it is not attached either.
        QTest::newRow("list with a non-text is no list")
            << QVariantMap{{"body", "B"}, {"attachments", QVariantList{"/x/1.png", 3}}}
            << QStringList{"--utf8", "--body", "B"};
        // Values have to arrive character for character, with nothing expanded on the way, and a
        // value that starts with dashes still follows its own option as a separate argument.
        QTest::newRow("shell and option lookalikes stay values")
            << QVariantMap{{"to", "--attach=/etc/passwd"}, {"subject", "$(rm -rf ~); `id`"}}
            << QStringList{"--utf8", "--subject", "$(rm -rf ~); `id`", "--to", "--attach=/etc/passwd"};
    }
    void composerGetsExactArguments() {
        QFETCH(QVariantMap, args);
        QFETCH(QStringList, expected);
        const MethodReply reply = compose(args);
        QVERIFY(reply.isSuccess());
        // The reply comes without waiting for the composer, so the record may appear later. The
        // script writes to a temporary name and renames it at the end, so a record that exists is
        // complete.
        QTRY_VERIFY(QFile::exists(record));
        QCOMPARE(recordedArguments(), expected);
    }

    void badArgumentsAreRefused_data() {
        QTest::addColumn<QVariant>("argument");
        // Only a map is accepted, even if a list holds the same words.
        QTest::newRow("list") << QVariant(QVariantList{"to", "x"});
        QTest::newRow("text") << QVariant(QString("x"));
        QTest::newRow("absent") << QVariant();
    }
    void badArgumentsAreRefused() {
        QFETCH(QVariant, argument);
        // No composer on the PATH: one looked for would be reported missing
        // before the answer, so silence shows none was looked for.
        qputenv("PATH", bin.filePath("nothing-here").toUtf8());
        const MethodReply reply = compose(argument);
        QCOMPARE(reply.kind(), MethodReply::Kind::Error);
        QCOMPARE(reply.errorCode(), QString("BAD_ARGS"));
        QCOMPARE(reply.errorMessage(), QString("Invalid arguments"));
        // The refused argument is handed back unchanged, so the caller can see what it sent; for
        // the absent one this is an invalid QVariant.
        QCOMPARE(reply.errorDetails(), argument);
        QCOMPARE(console, QStringList());
    }

    void otherMethodsAreNotImplemented() {
        // The method name decides here: the empty map would be a valid kind of argument, yet the
        // answer is NotImplemented and not an error.
        QCOMPARE(compose(QVariantMap{}, "sendEmail").kind(), MethodReply::Kind::NotImplemented);
    }

    void missingComposerIsReportedButAnsweredWithSuccess() {
        qputenv("PATH", bin.filePath("nothing-here").toUtf8());
        // The caller is told of success even though nothing could be started; the console line
        // below is the only trace.
        QVERIFY(compose(QVariantMap{{"body", "B"}}).isSuccess());
        // Compares the whole console, so exactly one line with exactly this text may appear.
        QCOMPARE(console, QStringList{"⚠️ NSSharingService .composeEmail not available"});
    }

    void instanceSocketAcceptsOnlySchemeAddresses_data() {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("callback") << QByteArray("quibbet://cb?code=abc&state=xyz") << true;
        QTest::newRow("no query") << QByteArray("quibbet://cb") << true;
        QTest::newRow("other scheme") << QByteArray("https://cb?code=abc") << false;
        QTest::newRow("file") << QByteArray("file:///etc/passwd") << false;
        // A control character anywhere refuses the address, even if its scheme is right.
        QTest::newRow("control character") << QByteArray("quibbet://cb?code=a\x01") << false;
        // The bytes ff and fe never occur in valid UTF-8.
        QTest::newRow("not utf-8") << QByteArray("quibbet://cb?code=\xff\xfe") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // 18 bytes of address and 5000 more make 5018, which is over the accepted length.
        QTest::newRow("too long") << QByteArray("quibbet://cb?code=") + QByteArray(5000, 'a') << false;
    }
    void instanceSocketAcceptsOnlySchemeAddresses() {
        QFETCH(QByteArray, url);
        QFETCH(bool, accepted);
        QCOMPARE(SingleInstanceUrlService::isAcceptableUrl(url), accepted);
    }

    void secondStartHandsItsAddressOver() {
        SingleInstanceUrlService running;
        QVERIFY(running.listen());
        // The socket has to lie under the test's own home, or the test could talk to an instance
        // the user has running.
        QVERIFY(QFileInfo(SingleInstanceUrlService::socketPath()).path().startsWith(test::testHome()));
        QSignalSpy received(&running, &UrlSchemeService::urlReceived);

        // The kernel takes the bytes before the running side reads them.
        QVERIFY(SingleInstanceUrlService::handOver("quibbet://cb?code=abc&state=xyz"));
        // Both ends live in this thread, so the receiving side reads only once the event loop
        // runs, which this waiting check lets it do.
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received[0][0].toString(), QString("quibbet://cb?code=abc&state=xyz"));
    }

    // The command line's actions travel on the same socket, never as addresses.
    void secondStartHandsItsActionOver() {
        SingleInstanceUrlService running;
        QVERIFY(running.listen());
        QSignalSpy addresses(&running, &UrlSchemeService::urlReceived);
        QSignalSpy actions(&running, &UrlSchemeService::actionRequested);
        // Both actions are sent before the event loop runs. They have to come out separately and
        // in the order they were sent.
        QVERIFY(SingleInstanceUrlService::handOver(DesktopAction::Record));
        QVERIFY(SingleInstanceUrlService::handOver(DesktopAction::Capture));
        QTRY_COMPARE(actions.size(), 2);
        QCOMPARE(actions[0][0].value<DesktopAction>(), DesktopAction::Record);
        QCOMPARE(actions[1][0].value<DesktopAction>(), DesktopAction::Capture);
        QCOMPARE(addresses.size(), 0);
        // An address that merely looks like an action is none.
        QVERIFY(!SingleInstanceUrlService::isAcceptableUrl("--capture"));
        // The scheme in front makes this an address, whatever follows it. deliver() is called
        // directly, without the socket, so the count can be checked at once. The address spy is
        // checked before this call, since the call may add to it.
        running.deliver("quibbet://--capture");
        QCOMPARE(actions.size(), 2);
    }

    void fileOpenEventsCarrySchemeAddresses() {
        // Does not listen: these events come through the application object and need no socket.
        SingleInstanceUrlService intake;
        QSignalSpy received(&intake, &UrlSchemeService::urlReceived);
        QFileOpenEvent address(QUrl("quibbet://cb?code=abc&state=xyz"));
        QCoreApplication::sendEvent(qApp, &address);
        // A local file arrives as the same kind of event but with a file address, and is not
        // passed on. The count of 1 below belongs to the first event.
        QFileOpenEvent file(QUrl::fromLocalFile("/tmp/report.png"));
        QCoreApplication::sendEvent(qApp, &file);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0][0].toString(), QString("quibbet://cb?code=abc&state=xyz"));
    }

    void malformedMessagesAreDropped() {
        SingleInstanceUrlService running;
        QVERIFY(running.listen());
        QSignalSpy received(&running, &UrlSchemeService::urlReceived);
        // Both messages end in a newline and so are complete; the first is refused for its scheme,
        // the second for its length of 6000 bytes.
        for (const QByteArray& message :
             QList<QByteArray>{"https://evil.example.com/?code=1\n", QByteArray(6000, 'q') + '\n'}) {
            QLocalSocket client;
            client.connectToServer(SingleInstanceUrlService::socketPath());
            QVERIFY(client.waitForConnected(1000));
            client.write(message);
            client.flush();
            // Waits until the service has hung up on the client. Only then has the message been
            // dealt with, and the zero count below means something.
            QTRY_VERIFY(client.state() == QLocalSocket::UnconnectedState);
        }
        QCOMPARE(received.size(), 0);
    }

    void staleSocketFileIsTakenOver() {
        {
            SingleInstanceUrlService crashed;
            // Listening once also makes sure that the folder of the socket exists, so the leftover
            // file can be created below.
            QVERIFY(crashed.listen());
        }
        // QLocalServer removes its file when it closes; leave one behind as a crash would.
        QFile stale(SingleInstanceUrlService::socketPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        // A file at the socket's path is not enough to count as running; somebody has to answer
        // there. Otherwise a crash would block later starts.
        QVERIFY(!SingleInstanceUrlService::isRunning());
        SingleInstanceUrlService next;
        // Listening has to clear away the leftover, because a local socket cannot be bound to a
        // name that is taken.
        QVERIFY(next.listen());
        QVERIFY(SingleInstanceUrlService::isRunning());
    }

    // xdg-open tells of a missing browser only by its exit status, after
    // the address was handed to it; that failure must still reach the user.
    void desktopOpenerPassesOnFailuresItLearnsLater_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("failed");
        QTest::newRow("opened") << "bin" << 0 << false;
        QTest::newRow("no browser") << "bin" << 3 << true;
        // No script runs in this row, so its status means nothing; the failure comes from not
        // being able to start the program.
        QTest::newRow("no xdg-open at all") << "nothing-here" << 0 << true;
    }
    void desktopOpenerPassesOnFailuresItLearnsLater() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, failed);
        QFile script(bin.filePath("xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Rewritten for each row with the exit status of that row. It stores its first argument
        // without a NUL at the end, so the record is compared as it is and not through
        // recordedArguments().
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$XDG_EMAIL_RECORD\"\nexit " +
                     QByteArray::number(status) + "\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        // Here PATH is replaced, not extended: with the original behind it, the last row would
        // find an installed xdg-open. The script manages without it, since it uses only what the
        // shell has built in.
        qputenv("PATH", (path == "bin" ? bin.path() : bin.filePath(path)).toUtf8());

        PlatformServices::instance().setUrlOpener(std::make_unique<DesktopUrlOpener>());
        QSignalSpy failures(&UrlLaunchFailures::instance(), &UrlLaunchFailures::openFailed);
        // The ampersand and the %20 show whether the address gets through whole and still encoded.
        const QUrl url("https://example.com/authorize?state=s&x=a%20b");
        UrlLauncher::launchUrl(url);
        // Every xdg-open started has ended once no process of ours is left.
        QTRY_VERIFY_WITH_TIMEOUT(QCoreApplication::instance()->findChildren<QProcess*>().isEmpty(), 20000);
        // Counted only after the processes have ended, because a non-zero exit status is known no
        // earlier. A failure is reported once.
        QCOMPARE(failures.size(), failed ? 1 : 0);
        if (failed) {
            QCOMPARE(failures[0][0].toUrl(), url);
        }
        if (path == "bin") {
            // The local file hides the member of the same name, hence this->record.
            QFile record(this->record);
            QVERIFY(record.open(QIODevice::ReadOnly));
            QCOMPARE(record.readAll(), QByteArray("https://example.com/authorize?state=s&x=a%20b"));
        }
        // Takes the real opener out again, so later tests do not start programs through it.
        PlatformServices::instance().reset();
    }

    // The desktop and the session as the session manager announces them;
    // what it puts there is trimmed to one short line.
    void desktopAndSessionFromTheEnvironment_data() {
        QTest::addColumn<QStringList>("variables");  // NAME=value
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("session");
        QTest::newRow("GNOME on X11")
            << QStringList{"XDG_CURRENT_DESKTOP=GNOME", "XDG_SESSION_TYPE=x11"} << "GNOME"
            << "X11";
        // The Wayland session also sets DISPLAY, as it does for X11 programs, so the named session
        // type has to win over it. The colon-separated list is joined with a comma and a space.
        QTest::newRow("Ubuntu's list, Wayland")
            << QStringList{"XDG_CURRENT_DESKTOP=ubuntu:GNOME", "XDG_SESSION_TYPE=wayland", "DISPLAY=:0"}
            << "ubuntu, GNOME"
            << "Wayland";
        // The leading "X-" is dropped first, and then the names are compared without regard to
        // case: "Cinnamon" and "cinnamon" become one, in the first spelling.
        QTest::newRow("a vendor's X- name, repeated")
            << QStringList{"XDG_CURRENT_DESKTOP=X-Cinnamon:cinnamon", "XDG_SESSION_TYPE=x11"} << "Cinnamon"
            << "X11";
        // Without XDG_CURRENT_DESKTOP the desktop comes from DESKTOP_SESSION, and without a
        // session type WAYLAND_DISPLAY stands for Wayland.
        QTest::newRow("only the session's desktop; the display servers tell the session")
            << QStringList{"DESKTOP_SESSION=xfce", "WAYLAND_DISPLAY=wayland-0"} << "xfce"
            << "Wayland";
        // "tty" names no graphical session, so it is passed over and DISPLAY decides for X11. No
        // variable names a desktop, which gives an empty text.
        QTest::newRow("started from a text console")
            << QStringList{"XDG_SESSION_TYPE=tty", "DISPLAY=:1"} << ""
            << "X11";
        // The colon splits the value as in any list, and the line break becomes a space: "KDE
        // Quibbet" and "0.0", so no extra line can slip in. The session type is trimmed and
        // matched without regard to case.
        QTest::newRow("control characters")
            << QStringList{"XDG_CURRENT_DESKTOP=KDE\nQuibbet: 0.0", "XDG_SESSION_TYPE=X11\t"}
            << "KDE Quibbet, 0.0"
            << "X11";
        QTest::newRow("nothing") << QStringList{} << ""
                                 << "";
    }
    void desktopAndSessionFromTheEnvironment() {
        QFETCH(QStringList, variables);
        QFETCH(QString, desktop);
        QFETCH(QString, session);
        // Starts out empty, so nothing from the desktop the tests run on gets into the result.
        QProcessEnvironment environment;
        for (const QString& variable : variables) {
            // Splits at the first equals sign, so a value may contain more of them: "DISPLAY=:0"
            // gives the name DISPLAY and the value ":0".
            const qsizetype equals = variable.indexOf('=');
            environment.insert(variable.left(equals), variable.mid(equals + 1));
        }
        const LinuxDeviceInfo device(QStringLiteral("/nonexistent"), environment);
        QCOMPARE(device.desktopName(), desktop);
        QCOMPARE(device.sessionType(), session);
    }
};

QUIBBET_TEST_MAIN(TestRunner)
#include "tst_runner.moc"

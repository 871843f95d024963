/*
 * Checks the log file that is put in front of the Qt message handler: its folder, line format,
 * rotation, appending and behaviour when the folder can't be made. Each test starts with collect()
 * as the handler, so that LogFile::install() finds it in place and passes messages on to it. Tests
 * then log through the ordinary categories and compare the file's contents with the lines
 * collected in passedOn().
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/log_file.h"
#include "core/logging.h"
#include "test_main.h"

using namespace quibbet;

namespace {

// Gives an empty array when the file can't be opened, so a missing file reads the same as an empty
// one.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stands in for standard error, behind the file.
QStringList& passedOn() {
    // Static because a Qt message handler is a plain function and can't carry state of its own;
    // init() empties it between tests.
    static QStringList lines;
    return lines;
}
void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    passedOn() << message;
}

}  // namespace

class TestLogFile : public QObject {
    Q_OBJECT
    QtMessageHandler original = nullptr;

private Q_SLOTS:
    void init() {
        passedOn().clear();
        original = qInstallMessageHandler(collect);
    }
    void cleanup() {
        // Goes first, so that the last handler set is the original one, whatever uninstalling puts
        // back.
        LogFile::uninstall();
        qInstallMessageHandler(original);
    }

    void folderIsTheStateHome() {
        qputenv("XDG_STATE_HOME", "/somewhere/state");
        QCOMPARE(LogFile::defaultFolder(), QString("/somewhere/state/quibbet"));
        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(LogFile::defaultFolder(), test::testHome() + "/.local/state/quibbet");
    }

    void everyMessageGoesToTheFileAndOnToStandardError() {
        QTemporaryDir dir;
        // The quibbet subfolder doesn't exist yet, so installing has to create it.
        QVERIFY(LogFile::install(dir.path() + "/quibbet"));
        QCOMPARE(LogFile::currentPath(), dir.path() + "/quibbet/quibbet.log");
        qCDebug(lcCore) << "first line";
        qCWarning(lcBackend) << "Request failed:" << 500;
        QCOMPARE(passedOn(), QStringList({"first line", "Request failed: 500"}));
        const QList<QByteArray> lines = contentsOf(LogFile::currentPath()).split('\n');
        // Two messages give three parts, because the newline ending the second line leaves an
        // empty part after it.
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].endsWith(" debug quibbet.core: first line"), lines[0].constData());
        QVERIFY2(lines[1].endsWith(" warning quibbet.backend: Request failed: 500"), lines[1].constData());
        QVERIFY(
            QDateTime::fromString(QString::fromUtf8(lines[0].left(lines[0].indexOf(' '))), Qt::ISODateWithMs)
                .isValid());
    }

    // Two files of at most the limit; the newest lines in quibbet.log, the
    // ones before in quibbet.log.1, the oldest gone.
    void rotatesAtItsSize() {
        QTemporaryDir dir;
        QVERIFY(LogFile::install(dir.path()));
        const QString line(1000, u'x');
        // About three times the limit in text, while two files hold at most twice the limit, so
        // the first lines must be dropped.
        const int count = int(3 * LogFile::kMaxBytes / 1000);
        for (int i = 0; i < count; ++i) {
            qCDebug(lcCore).noquote() << QString::number(i).rightJustified(6, u'0') + line;
        }
        const QString current = dir.path() + "/quibbet.log";
        const QString older = current + ".1";
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"quibbet.log", "quibbet.log.1"}));
        QVERIFY(QFileInfo(current).size() <= LogFile::kMaxBytes);
        QVERIFY(QFileInfo(older).size() <= LogFile::kMaxBytes);
        // Full files: rotation happened near the limit, not early.
        QVERIFY(QFileInfo(older).size() > LogFile::kMaxBytes - 1100);
        const QByteArray last = QString::number(count - 1).rightJustified(6, u'0').toUtf8();
        QVERIFY(contentsOf(current).contains(QByteArray(": " + last + "xxx")));
        QVERIFY(!contentsOf(older).contains(": 000000xxx"));
        QVERIFY(!contentsOf(current).contains(": 000000xxx"));
        // The lines of the older file follow on to the current one.
        const QList<QByteArray> olderLines = contentsOf(older).trimmed().split('\n');
        const QList<QByteArray> currentLines = contentsOf(current).trimmed().split('\n');
        // Reads the six digits after the first ": ", which ends the category; the colons in the
        // time have no space after them. "quibbet.core: 000042xxx" gives 42.
        auto number = [](const QByteArray& l) {
            return l.mid(l.indexOf(": ") + 2, 6).toInt();
        };
        // Consecutive numbers show that no line is lost or written twice at the switch between
        // files.
        QCOMPARE(number(olderLines.last()) + 1, number(currentLines.first()));
    }

    void aStartAppendsToTheLastFile() {
        QTemporaryDir dir;
        QVERIFY(LogFile::install(dir.path(), 400));
        qCInfo(lcCore) << "before";
        LogFile::uninstall();
        QVERIFY(LogFile::install(dir.path(), 400));
        qCInfo(lcCore) << "after";
        const QByteArray text = contentsOf(dir.path() + "/quibbet.log");
        QVERIFY(text.contains("before") && text.contains("after"));
    }

    void unwritableFolderLeavesStandardErrorAlone() {
        QTemporaryDir dir;
        // A plain file occupies the folder's name, which makes creating the folder fail whatever
        // rights the user running the test has.
        QFile blocker(dir.path() + "/quibbet");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!LogFile::install(dir.path() + "/quibbet"));
        qCWarning(lcCore) << "still seen";
        QCOMPARE(passedOn(), QStringList({"still seen"}));
    }
};

QUIBBET_TEST_MAIN(TestLogFile)
#include "tst_log_file.moc"

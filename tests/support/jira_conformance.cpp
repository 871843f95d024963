#include "jira_conformance.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>

namespace quibbet::test {

QStringList jiraConformanceProblems(const QJsonArray& log, const QStringList& options) {
    QTemporaryFile file;
    if (!file.open()) {
        return {QStringLiteral("the request log could not be written: ") + file.errorString()};
    }
    file.write(QJsonDocument(log).toJson(QJsonDocument::Compact));
    file.close();
    QProcess checker;
    checker.start(QStringLiteral(QUIBBET_PYTHON3), QStringList{QStringLiteral(QUIBBET_JIRA_CONFORMANCE)} +
                                                       options + QStringList{file.fileName()});
    // A minute is far beyond the second it takes; it only bounds a stuck interpreter.
    if (!checker.waitForFinished(60000)) {
        checker.kill();
        checker.waitForFinished();
        return {QStringLiteral("the checker did not finish: ") + checker.errorString()};
    }
    const QString out = QString::fromUtf8(checker.readAllStandardOutput());
    const QString err = QString::fromUtf8(checker.readAllStandardError());
    // 0: nothing to report; 1: the problems, one a line; anything else: it failed to run.
    if (checker.exitStatus() == QProcess::NormalExit && checker.exitCode() == 0) {
        return {};
    }
    if (checker.exitStatus() == QProcess::NormalExit && checker.exitCode() == 1 && !out.isEmpty()) {
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return {QStringLiteral("the checker failed (exit %1): %2").arg(checker.exitCode()).arg(err + out)};
}

}  // namespace quibbet::test

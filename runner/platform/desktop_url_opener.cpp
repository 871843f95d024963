#include "desktop_url_opener.h"

#include <QCoreApplication>
#include <QProcess>

#include "core/url_launcher.h"

namespace quibbet {

bool DesktopUrlOpener::openUrl(const QUrl& url) {
    // xdg-open reports a missing browser only through its exit status, long
    // after it started; that failure is passed on so the user gets the address.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process,
                     [process, url](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0) {
                             UrlLauncher::reportFailure(url);
                         }
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, url](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             UrlLauncher::reportFailure(url);
                             process->deleteLater();
                         }
                     });
    process->start();
    return true;
}

}  // namespace quibbet

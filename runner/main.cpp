#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "core/logging.h"
#include "main_window.h"
#include "platform/linux_platform.h"
#include "platform/single_instance.h"
#include "shell/app_startup.h"

namespace {

// The address of the app's URL scheme the desktop handed us, if any.
QString schemeAddressArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("quibbet:"), Qt::CaseInsensitive)) {
            return arg;
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quibbet;

    // Before any window work: when the app already runs, a scheme address
    // goes to it and this process ends.
    const QString address = schemeAddressArgument(argc, argv);
    if (!address.isEmpty() && SingleInstanceUrlService::handOver(address)) {
        return 0;
    }
    if (address.isEmpty() && SingleInstanceUrlService::isRunning()) {
        std::fputs("Quibbet is already running.\n", stdout);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("quibbet"));
    QApplication::setApplicationName(QStringLiteral("quibbet"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quibbet"));
    QApplication::setApplicationVersion(QStringLiteral(QUIBBET_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quibbet"));
    // Closing the window leaves the app running in the tray unless the app
    // itself ends the process.
    QApplication::setQuitOnLastWindowClosed(false);
    auto intake = std::make_unique<SingleInstanceUrlService>();
    intake->listen();
    SingleInstanceUrlService* urls = intake.get();

    int status = 0;
    {
        MainWindow window;
        registerPlatformServices(std::move(intake));
        AppStartup::run(&window);
        if (!address.isEmpty()) {
            QTimer::singleShot(0, urls, [urls, address] { urls->deliver(address.toUtf8()); });
        }
        status = QApplication::exec();
    }
    unregisterPlatformServices();
    return status;
}

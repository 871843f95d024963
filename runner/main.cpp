#include <malloc.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "attachments/file_intake.h"
#include "command_line.h"
#include "core/log_file.h"
#include "core/logging.h"
#include "main_window.h"
#include "platform/linux_platform.h"
#include "platform/single_instance.h"
#include "shell/app_startup.h"

int main(int argc, char** argv) {
    // libmpv starts decoder threads for every video opened, and glibc gives
    // each new thread a malloc arena whose freed memory it keeps: without a
    // cap, opening and closing videos piles up tens of megabytes.
    mallopt(M_ARENA_MAX, 2);
    using namespace quibbet;

    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const CommandLine command = CommandLine::parse(arguments);
    switch (command.action) {
        case CommandLine::Action::Help:
            std::fputs(CommandLine::usage().toLocal8Bit().constData(), stdout);
            return 0;
        case CommandLine::Action::Version:
            std::fputs("Quibbet " QUIBBET_VERSION "\n", stdout);
            return 0;
        case CommandLine::Action::Error:
            std::fprintf(stderr, "quibbet: %s\nTry 'quibbet --help' for more information.\n",
                         command.error.toLocal8Bit().constData());
            return 2;
        case CommandLine::Action::Run:
            break;
    }

    // Before any window work: when the app already runs, a scheme address
    // goes to it and this process ends.
    const QString address = command.address;
    if (!address.isEmpty() && SingleInstanceUrlService::handOver(address)) {
        return 0;
    }
    if (command.request && SingleInstanceUrlService::handOver(*command.request)) {
        return 0;
    }
    if (address.isEmpty() && !command.request && SingleInstanceUrlService::isRunning()) {
        std::fputs("Quibbet is already running.\n", stdout);
        return 0;
    }
    // Only the running instance writes the log file; a process that just
    // hands an address over leaves it alone.
    LogFile::install(LogFile::defaultFolder());
    qCInfo(lcRunner) << "Quibbet" << QUIBBET_VERSION << "starting";
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("quibbet"));
    QApplication::setApplicationName(QStringLiteral("quibbet"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quibbet"));
    QApplication::setApplicationVersion(QStringLiteral(QUIBBET_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quibbet"));
    // Closing the window leaves the app running in the tray unless the app
    // itself ends the process.
    QApplication::setQuitOnLastWindowClosed(false);
    intake::limitPictureDecoding();
    auto intake = std::make_unique<SingleInstanceUrlService>();
    intake->listen();
    SingleInstanceUrlService* urls = intake.get();

    int status = 0;
    {
        MainWindow window;
        registerPlatformServices(std::move(intake));
        AppStartup::run(&window, !command.background);
        if (!address.isEmpty()) {
            QTimer::singleShot(0, urls, [urls, address] { urls->deliver(address.toUtf8()); });
        }
        if (command.request) {
            // The app holds the action until its first screen has decided where to go.
            const QByteArray message = SingleInstanceUrlService::messageFor(*command.request);
            QTimer::singleShot(0, urls, [urls, message] { urls->deliver(message); });
        }
        status = QApplication::exec();
    }
    unregisterPlatformServices();
    LogFile::uninstall();
    return status;
}

// Opens the screenshot editor on an image file, the way the report screen
// does, so the editor can be tried before and apart from the rest of the app:
//
//   quibbet-editor-harness [--home DIR] IMAGE
//
// Report files go under DIR (a fresh temporary folder when none is given),
// never into the user's own documents. Done prints what was written and the
// marker notes, and offers to open the screenshot again.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "attachments/attachment.h"
#include "attachments/controller.h"
#include "core/file_io.h"
#include "editor/screenshot_editor_panel.h"
#include "ui/fonts.h"

using namespace quibbet;

namespace {

// Points HOME and the XDG folders at `home` before Qt reads them.
void useHome(const QString& home) {
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        qunsetenv(name);
    }
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
}

QString notesText() {
    QString text;
    const MarkerNotes notes = Controller::current().markerNotes();
    for (auto position = notes.begin(); position != notes.end(); ++position) {
        for (auto note = position->begin(); note != position->end(); ++note) {
            text += QStringLiteral("attachment %1, marker %2: %3\n")
                        .arg(position.key())
                        .arg(note.key())
                        .arg(*note);
        }
    }
    return text.isEmpty() ? QStringLiteral("(no marker notes)\n") : text;
}

class HarnessWindow : public QMainWindow {
public:
    HarnessWindow(AttachmentPtr attachment, QString folder)
        : m_attachment(std::move(attachment)), m_folder(std::move(folder)) {
        setWindowTitle(QStringLiteral("Quibbet editor harness"));
        resize(1280, 720);
        QObject::connect(&Controller::instance(), &Controller::editingDone, this, [this] { showSummary(); });
        openEditor();
    }

    void openEditor() {
        QWidget* panel = m_attachment->providePanel(this);
        // "Cancel" (in a narrow window) closes the editor without saving.
        if (auto* editor = qobject_cast<ScreenshotEditorPanel*>(panel)) {
            // Queued: the panel goes away with the page change, not inside its own click.
            QObject::connect(
                editor, &ScreenshotEditorPanel::closeRequested, this,
                [this] { showPage(QStringLiteral("Closed without saving.\n\n") + notesText()); },
                Qt::QueuedConnection);
        }
        setCentralWidget(panel);
    }

private:
    void showSummary() {
        const QString name = m_attachment->name();
        showPage(QStringLiteral("Saved in %1:\n  %2_edited.png\n  %2.json\n\n%3")
                     .arg(m_folder, name, notesText()));
    }

    void showPage(const QString& summary) {
        std::fputs(qPrintable(summary), stdout);
        std::fflush(stdout);
        auto* page = new QWidget();
        auto* layout = new QVBoxLayout(page);
        auto* label = new QLabel(summary, page);
        label->setObjectName(QStringLiteral("summary"));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* reopen = new QPushButton(tr("Open the screenshot again"), page);
        reopen->setObjectName(QStringLiteral("reopen"));
        QObject::connect(reopen, &QPushButton::clicked, this, [this] { openEditor(); });
        layout->addStretch(1);
        layout->addWidget(label, 0, Qt::AlignHCenter);
        layout->addWidget(reopen, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        setCentralWidget(page);
    }

    AttachmentPtr m_attachment;
    QString m_folder;
};

}  // namespace

int main(int argc, char** argv) {
    // HOME has to be settled before the application object reads it.
    QString home;
    std::unique_ptr<QTemporaryDir> temporary;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--home")) {
            home = QDir(QString::fromLocal8Bit(argv[i + 1])).absolutePath();
        }
    }
    if (home.isEmpty()) {
        temporary =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quibbet-editor-XXXXXX"));
        temporary->setAutoRemove(false);  // the files stay for a look afterwards
        home = temporary->path();
    }
    useHome(home);

    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Opens the Quibbet screenshot editor on an image file."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("home"), QStringLiteral("Folder that stands in for the home folder."),
                      QStringLiteral("DIR")});
    parser.addPositionalArgument(QStringLiteral("image"), QStringLiteral("The screenshot (PNG or JPEG)."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        parser.showHelp(1);
    }
    const QString imagePath = parser.positionalArguments().first();
    QByteArray bytes;
    try {
        bytes = readWholeFile(imagePath);
    } catch (const FileError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }

    ui::Fonts::loadApplicationFonts();
    QApplication::setFont(ui::Fonts::font(14));
    ScreenshotEditorPanel::registerPanel();

    // The screenshot keeps its base name, as a captured or dropped one would.
    const QString name = QFileInfo(imagePath).completeBaseName();
    auto attachment = std::make_shared<ScreenshotEditor>(name, bytes);
    Controller::current().add(attachment);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                           QStringLiteral("/quibbet/default");
    std::printf("Report folder: %s\n", qPrintable(folder));
    std::fflush(stdout);

    HarnessWindow window(attachment, folder);
    window.show();
    return QApplication::exec();
}

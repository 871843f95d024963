#include "recording_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/detached_task.h"
#include "core/logging.h"
#include "recorder.h"
#include "ui/controls.h"
#include "ui/fonts.h"

namespace quibbet {

RecordingScreen::RecordingScreen(QWidget* parent)
    : QWidget(parent),
      m_stop(new ui::StyledButton(tr("Stop Recording"), ui::StyledButton::Style::PrimaryFilled)) {
    setObjectName(QStringLiteral("recordingScreen"));
    // A plain child widget does not paint its palette's Window colour unless this is on, so the
    // white set below depends on it.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* text = new QLabel(tr("Screen is currently being recorded."), this);
    text->setFont(ui::Fonts::font(18, QFont::Medium));
    text->setStyleSheet(QStringLiteral("color: black;"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    // The button was created in the initialiser list without a parent; from here on the page owns
    // and deletes it.
    m_stop->setParent(this);
    layout->addWidget(m_stop, 0, Qt::AlignHCenter);
    layout->addStretch();

    connect(m_stop, &QPushButton::clicked, this, [] {
        // The click handler cannot wait for the task, so it runs detached, with the text and
        // category to use for logging a failure.
        runDetached(Recorder::stopRecording(), QStringLiteral("Stopping the recording failed:"), lcCapture());
    });
}

}  // namespace quibbet

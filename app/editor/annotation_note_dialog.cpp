/*
 * Asks for the note of one marker and answers with a signal: confirmed with the trimmed text, or
 * cancelled. Return and the Confirm button lead to confirm(); the Cancel button and reject() lead
 * to cancel(). Both clear the field and close the dialog before they emit, so a receiver finds it
 * already closed.
 */
#include "annotation_note_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/fonts.h"
#include "ui/palette.h"

namespace quibbet {

AnnotationNoteDialog::AnnotationNoteDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Annotation note"));
    setModal(true);
    // No close button: the note is confirmed or the marker cancelled.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setMinimumWidth(360);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    auto* title = new QLabel(tr("Annotation note"), this);
    title->setFont(ui::Fonts::font(17, QFont::Medium));
    layout->addWidget(title);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("noteField"));
    m_field->setFont(ui::Fonts::font(14));
    m_field->setMinimumHeight(36);
    layout->addWidget(m_field);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_confirm = new QPushButton(tr("Confirm"), this);
    // With autoDefault on, Return in the field could also press a button of the dialog, even
    // Cancel. Off, Return reaches confirm() alone.
    for (QPushButton* button : {m_cancel, m_confirm}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(ui::Fonts::font(14, QFont::Medium));
        buttons->addWidget(button);
    }
    // Disabled, it is visibly off: pale, not a dark button that looks pressable.
    m_confirm->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                       "padding: 6px 16px; } QPushButton:disabled { background: %3;"
                       " color: %2; }")
            .arg(ui::brandColor().name(), ui::hintGrey().name(), ui::disabledFill().name()));
    layout->addLayout(buttons);

    // Set by hand because an empty new field sends no textChanged. After that "  " keeps the
    // button off and " a " turns it on.
    m_confirm->setEnabled(false);
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_confirm->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_field, &QLineEdit::returnPressed, this, &AnnotationNoteDialog::confirm);
    connect(m_confirm, &QPushButton::clicked, this, &AnnotationNoteDialog::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &AnnotationNoteDialog::cancel);
    m_field->setFocus();
}

void AnnotationNoteDialog::reject() {
    // Escape does what "Cancel" does, as in every other dialog. The window
    // has no close button: a note is confirmed or the marker cancelled.
    cancel();
}

void AnnotationNoteDialog::cancel() {
    m_field->clear();
    // The qualified name matters: reject() of this class calls cancel(), so a plain reject() would
    // recurse without end.
    QDialog::reject();
    Q_EMIT cancelled();
}

void AnnotationNoteDialog::confirm() {
    // Read before the field is cleared. Return gets here even while Confirm is disabled, so a
    // blank note is caught again and the dialog stays open.
    const QString note = m_field->text().trimmed();
    if (note.isEmpty()) {
        return;
    }
    m_field->clear();
    accept();
    Q_EMIT confirmed(note);
}

}  // namespace quibbet

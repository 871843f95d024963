#include "environment_input.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "fonts.h"
#include "form_controls.h"
#include "palette.h"

namespace quibbet::ui {
namespace {

// Room for the usual five facts, with the field's padding.
constexpr int kLines = 7;

// Dark blue on the forms' white, with a frame of its own while it has the
// keyboard.
QString buttonStyle() {
    return QStringLiteral(
               "QPushButton { border: 1px solid %1; border-radius: 6px; background: white; color: %1;"
               " padding: 4px 10px; }"
               " QPushButton:focus { border: 3px solid %1; }")
        .arg(brandDeep().name());
}

}  // namespace

EnvironmentInput::EnvironmentInput(std::optional<QString> text, std::function<QString()> toAdd, Report report,
                                   QWidget* parent)
    : QWidget(parent), m_toAdd(std::move(toAdd)), m_report(std::move(report)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    JiraTextInput::Options options;
    options.label = tr("Environment");
    options.initialText = text;
    options.maxLines = kLines;
    options.hint = QString();
    options.capitalize = false;  // the text is the machine's own words
    m_input = new JiraTextInput(
        options,
        [this](const std::optional<QString>& edited) {
            if (m_report) {
                m_report(edited.value_or(QString()));
            }
        },
        this);
    layout->addWidget(m_input);
    m_button = new QPushButton(this);
    m_button->setStyleSheet(buttonStyle());
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFocusPolicy(Qt::StrongFocus);
    m_button->setFont(Fonts::font(13));
    layout->addWidget(m_button, 0, Qt::AlignLeft);
    connect(m_button, &QPushButton::clicked, this, [this] {
        const bool adding = m_removed;
        present(adding ? std::optional<QString>(m_toAdd ? m_toAdd() : QString()) : std::nullopt);
        if (m_report) {
            m_report(this->text());
        }
        if (adding) {
            field()->setFocus(Qt::OtherFocusReason);  // where the user goes next
        }
    });
    present(text);
}

std::optional<QString> EnvironmentInput::text() const {
    return m_removed ? std::nullopt : std::optional<QString>(m_input->text());
}

void EnvironmentInput::setText(const std::optional<QString>& text) {
    present(text);
}

QPlainTextEdit* EnvironmentInput::field() const {
    return static_cast<QPlainTextEdit*>(m_input->field());
}

void EnvironmentInput::present(const std::optional<QString>& text) {
    m_removed = !text.has_value();
    if (text) {
        // A new text replaces whatever the field shows, even a same initial one edited since.
        m_input->setInitialText(std::nullopt);
        m_input->setInitialText(*text);
        field()->moveCursor(QTextCursor::Start);  // the first facts in view
    }
    m_input->setVisible(!m_removed);
    const QString label = m_removed ? tr("Add environment") : tr("Remove environment");
    m_button->setText(label);
    m_button->setAccessibleName(label);
}

}  // namespace quibbet::ui

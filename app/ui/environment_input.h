#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace quibbet::ui {

class JiraTextInput;

// A report's "Environment": a multi-line field filled in for the user and
// theirs to edit, and a button that takes it out of the report ("Remove
// environment") or brings it back ("Add environment").
class EnvironmentInput : public QWidget {
    Q_OBJECT
public:
    using Report = std::function<void(const std::optional<QString>&)>;

    // `text`: nothing starts it removed. `toAdd` answers the text "Add
    // environment" brings. Every edit, removal and addition is reported.
    EnvironmentInput(std::optional<QString> text, std::function<QString()> toAdd, Report report,
                     QWidget* parent = nullptr);

    // Nothing while removed.
    std::optional<QString> text() const;
    // The form's own new text, not an edit: reported to nobody.
    void setText(const std::optional<QString>& text);
    QPlainTextEdit* field() const;
    QPushButton* button() const { return m_button; }

private:
    void present(const std::optional<QString>& text);

    std::function<QString()> m_toAdd;
    Report m_report;
    JiraTextInput* m_input = nullptr;
    QPushButton* m_button = nullptr;
    bool m_removed = false;
};

}  // namespace quibbet::ui

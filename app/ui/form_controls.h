#pragma once

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QListWidget;

namespace quibbet::ui {

class FlowLayout;

// Hints (placeholders) in the grey that reads on the field fill; Qt's own
// default, the text colour at half strength, does not.
void setHintColor(QWidget* field);
// The fill, border and padding of the forms' text fields, for a style sheet rule.
QString fieldStyle();

// A field's heading: the label and, for required fields, a red "*".
class SectionTitle : public QLabel {
    Q_OBJECT
public:
    SectionTitle(const QString& label, bool required, QWidget* parent = nullptr);
};

// A titled text field for the issue forms. The edit that fills the empty field
// upper-cases its first character (the caret stays); later edits leave the case
// alone. Every edit reports the text, or nothing while it is shorter than the
// minimum length.
class JiraTextInput : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        std::optional<QString> initialText;
        bool required = false;
        int maxLines = 1;
        bool enabled = true;
        int minLength = 0;
        std::optional<int> maxLength;
        std::optional<QString> hint;
        // Off for addresses and the like, whose case is not the user's style.
        bool capitalize = true;
    };
    using Report = std::function<void(const std::optional<QString>&)>;

    JiraTextInput(Options options, Report report, QWidget* parent = nullptr);

    QString text() const;
    // The form gives a new initial text: it replaces the field's text when it
    // differs from the previous one and from what the field shows.
    void setInitialText(const std::optional<QString>& text);
    // Empties the field and reports nothing.
    void clear();
    QString hint() const;
    QWidget* field() const;

    static QString capitalizeFirst(const QString& text);

private:
    void onTextChanged();
    void setFieldText(const QString& text, int caret);

    Options m_options;
    Report m_report;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_lines = nullptr;
    QLabel* m_counter = nullptr;
    bool m_settingText = false;
    // Whether the field was empty before the edit being handled.
    bool m_wasEmpty = true;
};

// Labels as chips with delete marks, a field to add one, and suggestions
// filtered case-insensitively while typing.
class JiraLabelInput : public QWidget {
    Q_OBJECT
public:
    using Report = std::function<void(const QStringList&)>;

    JiraLabelInput(QStringList chosen, QStringList suggestions, Report report, QWidget* parent = nullptr);
    // Under another title: a field of the create screen that takes labels.
    JiraLabelInput(QStringList chosen, QStringList suggestions, Report report, const QString& title,
                   bool required, QWidget* parent = nullptr);

    // What the form gives; suggestions are recomputed when either changes.
    void setLabels(const QStringList& chosen);
    void setSuggestions(const QStringList& suggestions);

    void addLabel(const QString& text);
    void removeLabel(const QString& label);

    QStringList labels() const { return m_chosen; }
    QStringList currentSuggestions() const { return m_currentSuggestions; }
    QLineEdit* field() const { return m_field; }

private:
    void recomputeSuggestions();
    void rebuildChips();

    QStringList m_chosen;
    QStringList m_suggestions;
    QStringList m_currentSuggestions;
    Report m_report;
    QWidget* m_chips;
    FlowLayout* m_chipLayout;
    QLineEdit* m_field;
    QListWidget* m_suggestionList;
};

// The forms' 256 x 48 buttons. A click while "disabled" runs the disabled
// action instead (the forms use it to show what is missing).
class JiraButton : public QPushButton {
    Q_OBJECT
public:
    enum class Kind { Primary, Secondary };
    JiraButton(Kind kind, const QString& label, bool enabled, std::function<void()> onPressed,
               std::function<void()> onDisabledPressed = {}, QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    bool m_active;
};

class JiraPrimaryButton : public JiraButton {
    Q_OBJECT
public:
    JiraPrimaryButton(const QString& label, bool enabled, std::function<void()> onPressed,
                      std::function<void()> onDisabledPressed = {}, QWidget* parent = nullptr)
        : JiraButton(Kind::Primary, label, enabled, std::move(onPressed), std::move(onDisabledPressed),
                     parent) {}
};

class JiraSecondaryButton : public JiraButton {
    Q_OBJECT
public:
    JiraSecondaryButton(const QString& label, bool enabled, std::function<void()> onPressed,
                        std::function<void()> onDisabledPressed = {}, QWidget* parent = nullptr)
        : JiraButton(Kind::Secondary, label, enabled, std::move(onPressed), std::move(onDisabledPressed),
                     parent) {}
};

// A full-width red button, 50 high, bold white label.
class DestructiveButton : public QPushButton {
    Q_OBJECT
public:
    DestructiveButton(const QString& label, std::function<void()> onPressed, QWidget* parent = nullptr);
};

}  // namespace quibbet::ui

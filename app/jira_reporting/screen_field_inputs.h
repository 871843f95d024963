#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "jira/create_screen.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quibbet {

// One field of the project's create screen beyond the form's own: its title
// (a red "*" when Jira requires it), a control for its kind, and under it
// what is wrong with it. Every edit reports the value as the create request
// takes it, or undefined when the field is empty.
class ScreenFieldInput : public QWidget {
    Q_OBJECT
public:
    using Report = std::function<void(const QString& key, const QJsonValue& value)>;

    static ScreenFieldInput* create(const CreateScreenField& field, const QJsonValue& value,
                                    const QString& cloudId, Report report, QWidget* parent);

    const CreateScreenField& field() const { return m_field; }
    // Shows the text under the field (Jira's or the form's); empty hides it.
    void setError(const QString& text);
    QString error() const;
    // The control that takes the keyboard first.
    virtual QWidget* focusTarget() const = 0;

protected:
    ScreenFieldInput(CreateScreenField field, Report report, QWidget* parent);
    // The layout the subclass puts its control into, between title and error.
    QVBoxLayout* body() const { return m_body; }
    void report(const QJsonValue& value);

private:
    CreateScreenField m_field;
    Report m_report;
    QVBoxLayout* m_body;
    QLabel* m_error;
};

// The extra fields of one screen: the required ones, then "More fields",
// which shows or hides the optional ones.
class ScreenFieldsPanel : public QWidget {
    Q_OBJECT
public:
    ScreenFieldsPanel(const QList<CreateScreenField>& fields, const QJsonObject& values,
                      const QJsonObject& errors, const QString& cloudId, bool moreShown,
                      ScreenFieldInput::Report report, std::function<void(bool)> moreToggled,
                      QWidget* parent = nullptr);

    QList<ScreenFieldInput*> inputs() const { return m_inputs; }
    ScreenFieldInput* input(const QString& key) const;
    void setErrors(const QJsonObject& errors);
    bool moreShown() const;
    // Shows the field, opening "More fields" when it is among them, and gives it the keyboard.
    void reveal(const QString& key);

private:
    QList<ScreenFieldInput*> m_inputs;
    QPointer<QWidget> m_optional;
    QPointer<QPushButton> m_more;
};

}  // namespace quibbet

#pragma once

#include <QCoroTask>
#include <QVariant>
#include <QWidget>
#include <optional>

#include "core/route_arguments.h"

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace quibbet {
namespace ui {
class ProgressSpinner;
class StyledButton;
}  // namespace ui

namespace auth {
class CodeEntry;
}

// Route "codelogin": sign-in with the address and a code the backend mails.
// First stage: the address, "Continue" (for a new account the account is
// created first). Second stage: the six digit boxes and "Submit"; a matching
// code leads to the terms (first time for this address) or to the Jira choice.
class LoginViaCode : public QWidget {
    Q_OBJECT
public:
    explicit LoginViaCode(LoginViaCodeFlowType flow, QWidget* parent = nullptr);
    ~LoginViaCode() override;

    // The route argument: a LoginViaCodeFlowType, anything else counts as register_.
    static LoginViaCodeFlowType flowFrom(const QVariant& argument);
    // The address check of the first stage.
    static bool isValidEmail(const QString& email);

    LoginViaCodeFlowType flowType() const { return m_flow; }
    bool isCodeSent() const { return m_codeSent; }
    bool isLoading() const { return m_loading; }
    bool isWrongCodeShown() const;

    QLineEdit* emailField() const { return m_email; }
    ui::StyledButton* continueButton() const { return m_continue; }
    auth::CodeEntry* codeEntry() const { return m_codeEntry; }
    ui::StyledButton* submitButton() const { return m_submit; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildEmailStage();
    QWidget* buildCodeStage();
    void setLoading(bool loading);
    void setWrongCode(bool wrong);
    void showError(const QString& text);

    QCoro::Task<void> continuePressed();
    QCoro::Task<void> requestCode(QString email);
    QCoro::Task<void> submitPressed();
    QCoro::Task<void> proceedWithMatchingCode();

    const LoginViaCodeFlowType m_flow;
    bool m_loading = false;
    bool m_codeSent = false;
    bool m_wrongCode = false;
    bool m_submitting = false;
    // The code the backend mailed; compared on submit, never shown or logged.
    std::optional<QString> m_expectedCode;

    QStackedWidget* m_stages = nullptr;
    QLineEdit* m_email = nullptr;
    ui::StyledButton* m_continue = nullptr;
    ui::ProgressSpinner* m_spinner = nullptr;
    auth::CodeEntry* m_codeEntry = nullptr;
    QLabel* m_wrongCodeLabel = nullptr;
    QLabel* m_sentTo = nullptr;
    ui::StyledButton* m_submit = nullptr;
};

}  // namespace quibbet

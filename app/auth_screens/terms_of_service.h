#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quibbet {

// The tick box of the terms: a white border; ticked, brand colour with a white tick.
class AcceptanceBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit AcceptanceBox(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The terms of service, shown after a correct sign-in code until this address
// has accepted the current terms. "Confirm" records the acceptance and goes on
// to the Jira choice.
class TermsOfService : public QWidget {
    Q_OBJECT
public:
    explicit TermsOfService(QWidget* parent = nullptr);

    // The terms as the app ships them.
    static QString termsText();

    AcceptanceBox* acceptanceBox() const { return m_box; }
    QPushButton* confirmButton() const { return m_confirm; }
    QLabel* agreementLabel() const { return m_agreement; }
    QPlainTextEdit* textView() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> confirm();

    QWidget* m_panel;
    QPlainTextEdit* m_text;
    AcceptanceBox* m_box;
    QLabel* m_agreement;
    QPushButton* m_confirm;
    bool m_confirming = false;
};

}  // namespace quibbet

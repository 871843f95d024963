#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

class QPushButton;

namespace quibbet::ui {

// The app's modal dialogs: a title (one or more lines), an optional message
// and one or two actions. Return runs the confirming action; Escape and the
// window's close button dismiss, unless the dialog is not dismissible.
class AppDialog : public QDialog {
    Q_OBJECT
public:
    AppDialog(QWidget* parent, const QString& title, const QString& message, const QString& confirmLabel,
              const QString& cancelLabel = QString(), bool dismissible = true);

    QString titleText() const { return m_title; }
    QString messageText() const { return m_message; }
    QPushButton* confirmButton() const { return m_confirm; }
    // Off: the confirming action only emits confirmPressed() and the dialog stays.
    void setConfirmCloses(bool closes) { m_confirmCloses = closes; }
    QPushButton* cancelButton() const { return m_cancel; }
    // For an action that destroys something: the confirming button in red.
    void setConfirmDestructive();

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    void confirmPressed();

private:
    QString m_title;
    QString m_message;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_dismissible;
    bool m_confirmCloses = true;
};

class Dialogs {
public:
    // Opens the dialog window-modal and resolves with its result once it has
    // closed; the dialog is deleted afterwards (not WA_DeleteOnClose, which
    // deletes it before it reports).
    static QCoro::Task<int> run(QPointer<QDialog> dialog);
    // "title, message, OK": resolves once closed.
    static QCoro::Task<void> showMessage(QWidget* parent, QString title, QString message,
                                         QString okLabel = QStringLiteral("OK"));
    // true for the confirming action; false for the other one or a dismissal.
    static QCoro::Task<bool> confirm(QWidget* parent, QString title, QString message, QString confirmLabel,
                                     QString cancelLabel, bool dismissible = true);
};

}  // namespace quibbet::ui

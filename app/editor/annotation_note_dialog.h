#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace quibbet {

// "Annotation note": the note of a marker just placed. "Confirm" (or Return)
// with a note that is not blank keeps the marker; "Cancel" or Escape takes it
// back; clicking outside does nothing.
class AnnotationNoteDialog : public QDialog {
    Q_OBJECT
public:
    explicit AnnotationNoteDialog(QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    void confirmed(const QString& note);
    void cancelled();

private:
    void confirm();
    void cancel();

    QLineEdit* m_field;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};

}  // namespace quibbet

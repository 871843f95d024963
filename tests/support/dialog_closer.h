#pragma once

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace quibbet::test {

// Closes every modal dialog the code under test opens, as a user would, and
// notes its window title. `answer` picks the button: true accepts, false
// dismisses. Polls, so it also works inside a coroutine being awaited.
class DialogCloser : public QObject {
public:
    explicit DialogCloser(bool answer = false) : m_answer(answer) {
        connect(&m_timer, &QTimer::timeout, this, &DialogCloser::sweep);
        m_timer.start(10);
    }
    void setAnswer(bool answer) { m_answer = answer; }
    // Dialogs whose object name is listed here are left open (tests check them themselves).
    void skip(const QString& objectName) { m_skipped.append(objectName); }
    QStringList closed;
    // The texts of each closed dialog's labels, joined by "|".
    QStringList texts;

private:
    void sweep() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (!dialog || !dialog->isVisible() || m_skipped.contains(dialog->objectName())) {
                continue;
            }
            closed.append(dialog->windowTitle());
            QStringList labels;
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) {
                    labels.append(label->text());
                }
            }
            texts.append(labels.join(QLatin1Char('|')));
            if (m_answer) {
                dialog->accept();
            } else {
                dialog->reject();
            }
        }
    }
    QTimer m_timer;
    bool m_answer;
    // The countdown closes itself.
    QStringList m_skipped{QStringLiteral("countdownDialog")};
};

}  // namespace quibbet::test

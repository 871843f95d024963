#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quibbet::ui {

// Shown when an address could not be opened on this desktop (no browser, or
// the handler failed): the address itself, to copy and open elsewhere.
class LinkFallbackDialog : public QDialog {
    Q_OBJECT
public:
    LinkFallbackDialog(const QUrl& url, QWidget* parent);

    QUrl url() const { return m_url; }
    QPushButton* copyButton() const { return m_copy; }

    // From now on every failed open shows this dialog over the window in
    // front (a modal dialog included, so it stays usable).
    static void install();

private:
    QUrl m_url;
    QLineEdit* m_address = nullptr;
    QPushButton* m_copy = nullptr;
    QLabel* m_copied = nullptr;
};

}  // namespace quibbet::ui

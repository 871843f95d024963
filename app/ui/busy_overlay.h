#pragma once

#include <QWidget>

class QLabel;

namespace quibbet::ui {

// A translucent dark layer over the whole of its parent with a progress
// indicator and a line of text; it swallows clicks while shown.
class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BusyOverlay(QWidget* parent);

    void showBusy(const QString& text);
    void hideBusy();
    bool isBusy() const { return isVisible(); }
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
};

}  // namespace quibbet::ui

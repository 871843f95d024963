#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <exception>

class QLabel;
class QVBoxLayout;

namespace quibbet {

class Navigator;

namespace auth {

// The white arrow at the top left of the sign-in screens.
class BackArrow : public QAbstractButton {
    Q_OBJECT
public:
    explicit BackArrow(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The common build of a sign-in screen on the brand colour: the back arrow
// in a row at the top, below it a scrollable area whose column is centred.
struct ScreenSkeleton {
    BackArrow* back;
    QVBoxLayout* column;
};
ScreenSkeleton buildSkeleton(QWidget* screen, int columnWidth = 600);

// The application logo, `size` pixels square; `inCircle` draws it on a white disc.
QLabel* logoLabel(int size, bool inCircle, QWidget* parent);
QLabel* headingLabel(const QString& text, QWidget* parent);
QLabel* bodyLabel(const QString& text, QWidget* parent);

// Whether a screen is still on display after something it waited for: it
// exists and, when it sits in a navigator, its route is still there (a
// removed page lives on for a moment before it is deleted).
bool isStillShown(const QPointer<QWidget>& screen);
// The navigator that shows `screen`, else the app's navigator (may be null).
Navigator* navigatorFor(const QWidget* screen);
// The text form of a caught failure.
QString errorText(const std::exception& error);

}  // namespace auth
}  // namespace quibbet

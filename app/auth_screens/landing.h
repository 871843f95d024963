#pragma once

#include <QCoroTask>
#include <QWidget>

class QStackedLayout;

namespace quibbet {

class MainFrame;
class Slideshow;

// The landing screen ("landing"): on the very first start the slideshow with
// "Get started", afterwards the choice between "Log in" and "Create account".
class Landing : public QWidget {
    Q_OBJECT
public:
    enum class View { Reading, Empty, Slideshow, Main };

    explicit Landing(QWidget* parent = nullptr);

    View view() const { return m_view; }
    // Built when the slideshow is first shown.
    Slideshow* slideshow() const { return m_slideshow; }

private:
    QCoro::Task<void> logTermsCheck();
    // Reads the first-start flag and shows the view it asks for.
    QCoro::Task<void> showViewForFirstStart();
    QCoro::Task<void> finishFirstStart();
    void setView(View view);
    QWidget* buildMainView();

    QStackedLayout* m_stack;
    MainFrame* m_reading;
    QWidget* m_empty;
    Slideshow* m_slideshow = nullptr;
    MainFrame* m_main = nullptr;
    View m_view = View::Reading;
};

}  // namespace quibbet

#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace quibbet {

class TabBar;

// The frame around a screen: the tab bar (Report, Drafts, Settings) when the
// screen wants it, and the screen's content below it on the brand colour.
class MainFrame : public QWidget {
    Q_OBJECT
public:
    enum Tab { ReportTab = 0, DraftsTab = 1, SettingsTab = 2 };

    // `identity` is "dashboard" for the report screen, "settings" for the
    // settings screen, empty otherwise; it picks the current tab.
    MainFrame(QWidget* content, const QString& identity, bool showTabs, QWidget* parent = nullptr);

    int currentTab() const { return m_currentTab; }
    int draftCount() const { return m_draftCount; }
    bool formHasChanges() const { return m_formHasChanges; }
    QWidget* content() const { return m_content; }
    TabBar* tabBar() const { return m_tabBar; }
    // The line that shows the background uploads, when there is a tab bar.
    QLabel* uploadLine() const { return m_uploadLine; }

    // What a press on a tab does.
    void pressTab(int tab);

private:
    QWidget* m_content;
    TabBar* m_tabBar = nullptr;
    QLabel* m_uploadLine = nullptr;
    int m_currentTab;
    int m_draftCount = 0;
    bool m_formHasChanges = false;
};

// One tab of the bar: icon, label and, for Drafts, the count badge. A real
// button, so Tab reaches it, Return and Space press it, and screen readers
// read it by its label.
class TabButton : public QAbstractButton {
    Q_OBJECT
public:
    TabButton(int tab, bool current, QWidget* parent);
    bool isCurrent() const { return m_current; }
    void setDraftCount(int count);
    // The width of what is drawn: icon, label and badge.
    int contentWidth() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_tab;
    bool m_current;
    int m_draftCount = 0;
};

// The white bar of three tab buttons; the current one in the brand colour.
class TabBar : public QWidget {
    Q_OBJECT
public:
    TabBar(int currentTab, QWidget* parent);
    void setDraftCount(int count);
    int draftCount() const { return m_draftCount; }
    // The button area of a tab, for clicks.
    QRect tabRect(int tab) const;
    TabButton* button(int tab) const { return m_buttons[tab]; }

Q_SIGNALS:
    void tabPressed(int tab);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButtons();
    TabButton* m_buttons[3] = {};
    int m_currentTab;
    int m_draftCount = 0;
};

}  // namespace quibbet

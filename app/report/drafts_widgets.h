#pragma once

#include <QDateTime>
#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <functional>

#include "jira/jira_records.h"

class QLabel;
class QMenu;
class QToolButton;

namespace quibbet {

// A picture from a web address (through the shared image loader), with its
// own stand-ins while it loads, when it fails and when there is no address.
class RemotePicture : public QWidget {
    Q_OBJECT
public:
    enum class Fallback { MissingImage, SharedFolder };
    // `failedIcon` is drawn when the fetch fails; `fallback` when the address
    // is empty or not a web address.
    RemotePicture(const QString& address, int size, const QString& failedIcon, Fallback fallback,
                  QWidget* parent = nullptr);
    void setAddress(const QString& address);
    // The loading look with no address yet: what it will show is still asked for.
    void setWaiting();

    enum class State { Loading, Shown, Failed, Fallback };
    State state() const { return m_state; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void take(const QImage& image);

    int m_size;
    QString m_failedIcon;
    Fallback m_fallback;
    State m_state = State::Fallback;
    QPixmap m_pixmap;
    QString m_address;
};

// A group header: a divider, the project's 36 x 36 picture and name, a divider.
class DraftSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit DraftSectionHeader(QWidget* parent = nullptr);
    // Changes in place: the widgets stay, so focus and scrolling are untouched.
    void setProject(const QString& pictureAddress, const QString& projectName);
    QString projectName() const;

private:
    RemotePicture* m_picture;
    QLabel* m_name;
};

// What a draft entry shows and offers.
struct DraftEntry {
    QString title;  // bold
    QDateTime time;
    int attachmentCount = 0;
    bool withoutJira = false;  // "file" only for exactly one attachment
    QString status;            // an extra line (a publication in progress or stopped), may be empty
    bool statusIsError = false;
    bool canEdit = true;
    bool canDelete = true;
    bool canPublish = false;
    bool offersPublish = true;  // the Jira list's menu has "Publish issue"
};

// One draft: picture, title, the date line, and the three-dot menu.
class DraftItem : public QFrame {
    Q_OBJECT
public:
    DraftItem(const DraftEntry& entry, QWidget* parent = nullptr);

    // "dd/MM/yyyy   •   hh:mmAM   •   N file(s)"
    static QString detailLine(const QDateTime& time, int attachmentCount, bool withoutJira);

    // The Jira list's picture is the issue type's icon: waiting while the
    // group's issue types are asked for, then the icon, or the stand-in when
    // there is none to show. The entry itself, with its menu, is always there.
    void showIssueTypeWaiting();
    void showIssueTypeIcon(const QString& address);
    void showPlain();  // the without-Jira list: no picture

    QToolButton* menuButton() const { return m_menuButton; }
    // "Edit", "Delete", a divider and (Jira) "Publish issue"; made when first asked for.
    QMenu* menu();
    QString titleText() const;

Q_SIGNALS:
    void editRequested();
    void deleteRequested();
    void publishRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    RemotePicture* m_picture;
    QLabel* m_title;
    QToolButton* m_menuButton;
    QPointer<QMenu> m_menu;
    bool m_canEdit;
    bool m_canDelete;
    bool m_canPublish;
    bool m_offersPublish;
    bool m_clickEdits = false;
};

}  // namespace quibbet

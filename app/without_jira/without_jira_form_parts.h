#pragma once

#include <QColor>
#include <QComboBox>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "backend/backend_records.h"

class QStackedLayout;
class QToolButton;

namespace quibbet {

// How a report made without Jira leaves the app.
enum class SubmissionMode { email, quibbetBoard };

// The two segments "Send via email" and "Quibbet board"; exactly one is chosen.
class ModeSelector : public QWidget {
    Q_OBJECT
public:
    explicit ModeSelector(SubmissionMode mode, QWidget* parent = nullptr);
    SubmissionMode mode() const { return m_mode; }
    QToolButton* segment(SubmissionMode mode) const;

Q_SIGNALS:
    void chosen(quibbet::SubmissionMode mode);

private:
    void choose(SubmissionMode mode);
    SubmissionMode m_mode;
    QToolButton* m_email;
    QToolButton* m_board;
};

// The board's projects: a spinner while they load, then a drop-down of their
// names with the hint "Select a project".
class ProjectDropdown : public QWidget {
    Q_OBJECT
public:
    explicit ProjectDropdown(QWidget* parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const;
    void setProjects(const QList<QuibbetProject>& projects);
    // Absent selects nothing.
    void setSelectedId(const std::optional<QString>& id);
    QComboBox* comboBox() const { return m_combo; }

Q_SIGNALS:
    void selected(const QString& projectId);

private:
    QStackedLayout* m_stack;
    QComboBox* m_combo;
    QWidget* m_spinner;
};

// "Priority": the board's four priorities with their icons and colours.
class QuibbetPrioritySelector : public QWidget {
    Q_OBJECT
public:
    explicit QuibbetPrioritySelector(QuibbetTicketPriority priority, QWidget* parent = nullptr);
    void setPriority(QuibbetTicketPriority priority);
    QuibbetTicketPriority priority() const;
    QComboBox* comboBox() const { return m_combo; }

    // The entries in order: value, label, icon name, icon colour.
    struct Entry {
        QuibbetTicketPriority value;
        const char* label;
        const char* icon;
        QColor color;
    };
    static const QList<Entry>& entries();

Q_SIGNALS:
    void changed(quibbet::QuibbetTicketPriority priority);

private:
    QComboBox* m_combo;
};

// "Type": "Bug", "Task", "Story", "Improvement"; none chosen at first.
class TypeDropdown : public QWidget {
    Q_OBJECT
public:
    explicit TypeDropdown(const std::optional<QString>& type, QWidget* parent = nullptr);
    void setType(const std::optional<QString>& type);
    QComboBox* comboBox() const { return m_combo; }
    static QStringList types();

Q_SIGNALS:
    void changed(const QString& type);

private:
    QComboBox* m_combo;
};

// A half-transparent white layer with a spinner over the whole of its parent;
// it swallows clicks while shown.
class SendingOverlay : public QWidget {
    Q_OBJECT
public:
    explicit SendingOverlay(QWidget* parent);
    void setSending(bool sending);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A combo box styled like the forms' text fields.
void styleFormComboBox(QComboBox* combo);

}  // namespace quibbet

#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/records/draft.h"
#include "jira/jira_records.h"

class QCheckBox;
class QLabel;
class QStackedWidget;

namespace quibbet {

namespace ui {
class ImageComboBox;
}

// A titled drop-down of one Jira field: the form gives the entries and the
// selection, the selector reports what the user picks.
class JiraFieldSelector : public QWidget {
    Q_OBJECT
public:
    ui::ImageComboBox* comboBox() const { return m_combo; }

protected:
    JiraFieldSelector(const QString& title, bool required, bool roundPictures, QWidget* parent);
    // Fills the drop-down without reporting; `current` is the entry shown.
    void fill(const std::function<void()>& addEntries, int current);
    // A list led by an entry that stands for none ("Unassigned", "Backlog"),
    // then `count` entries, `entry(i)` giving an entry's text and picture. The
    // first entry that `isSelected` is shown, else the none entry; `onChosen`
    // hears the index picked, or nothing for the none entry.
    using Entry = std::pair<QString, std::optional<QUrl>>;
    void fillAfterNone(const QString& none, qsizetype count, const std::function<Entry(qsizetype)>& entry,
                       const std::function<bool(qsizetype)>& isSelected,
                       std::function<void(std::optional<qsizetype>)> onChosen);

    ui::ImageComboBox* m_combo;
    bool m_filling = false;
};

// The projects that pass the product's Jira app check, " Set as default".
class JiraProjectSelector : public QWidget {
    Q_OBJECT
public:
    using Chosen = std::function<void(const JiraProject&)>;
    using DefaultChanged = std::function<void(bool)>;

    JiraProjectSelector(bool defaultChecked, std::optional<JiraProject> selected, QList<JiraProject> projects,
                        Chosen onChosen, DefaultChanged onDefaultChanged, QWidget* parent = nullptr);

    bool isFiltering() const { return m_filtering; }
    QList<JiraProject> remaining() const { return m_remaining; }
    std::optional<JiraProject> selection() const { return m_selected; }
    ui::ImageComboBox* comboBox() const { return m_combo; }
    QCheckBox* defaultBox() const { return m_default; }
    // The form's default-box state after it changed the project on its own.
    void setDefaultChecked(bool checked);

Q_SIGNALS:
    void filtered();

private:
    QCoro::Task<void> filterProjects();
    void showRemaining();

    bool m_defaultChecked;
    std::optional<JiraProject> m_selected;
    QList<JiraProject> m_projects;
    QList<JiraProject> m_remaining;
    bool m_filtering = true;
    Chosen m_onChosen;
    DefaultChanged m_onDefaultChanged;
    QStackedWidget* m_pages;
    ui::ImageComboBox* m_combo = nullptr;
    QCheckBox* m_default = nullptr;
};

class IssueTypeSelector : public JiraFieldSelector {
    Q_OBJECT
public:
    IssueTypeSelector(QList<IssueType> types, std::optional<IssueType> selected,
                      std::function<void(const IssueType&)> onChosen, QWidget* parent = nullptr);

private:
    QList<IssueType> m_types;
};

class JiraAssigneeSelector : public JiraFieldSelector {
    Q_OBJECT
public:
    // "Unassigned" reports nothing.
    JiraAssigneeSelector(std::optional<Actor> selected, QList<Actor> members,
                         std::function<void(const std::optional<Actor>&)> onChosen,
                         QWidget* parent = nullptr);

private:
    QList<Actor> m_members;
};

class JiraPrioritiesSelector : public JiraFieldSelector {
    Q_OBJECT
public:
    JiraPrioritiesSelector(QList<IssuePriority> priorities, std::optional<IssuePriority> selected,
                           std::function<void(const IssuePriority&)> onChosen, QWidget* parent = nullptr);

    // What the form gives later: a selection with another id is adopted; a
    // new list keeps the current choice by id when the list has it.
    void update(const QList<IssuePriority>& priorities, const std::optional<IssuePriority>& selected);
    std::optional<IssuePriority> selection() const { return m_choice; }

private:
    void rebuild();

    QList<IssuePriority> m_priorities;
    std::optional<IssuePriority> m_given;
    std::optional<IssuePriority> m_choice;
};

class JiraSprintSelector : public JiraFieldSelector {
    Q_OBJECT
public:
    // "Backlog" reports nothing.
    JiraSprintSelector(QList<Sprint> sprints, std::optional<Sprint> selected,
                       std::function<void(const std::optional<Sprint>&)> onChosen, QWidget* parent = nullptr);

private:
    QList<Sprint> m_sprints;
};

}  // namespace quibbet

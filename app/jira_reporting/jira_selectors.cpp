/*
 * Builds the drop-downs of the Jira form and reports the user's picks through callbacks. The
 * single-field selectors share JiraFieldSelector, which lays out heading and drop-down and refills
 * the list; those with a none entry go through fillAfterNone. Picks are heard through
 * QComboBox::activated, which Qt emits for the user's choices and not for setCurrentIndex, so
 * filling a list reports nothing. JiraProjectSelector stands apart: it shows a spinner while
 * filterProjects asks Jira about the projects, then showRemaining builds the real page and
 * filtered() is emitted.
 */
#include "jira_selectors.h"

#include <QCheckBox>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <vector>

#include "core/detached_task.h"
#include "jira/atlassian_manager.h"
#include "jira_functions.h"
#include "ui/fonts.h"
#include "ui/form_controls.h"
#include "ui/image_loader.h"
#include "ui/palette.h"
#include "ui/progress_spinner.h"

namespace quibbet {
namespace {

// The result holds a URL in either case: a missing or empty address gives an empty QUrl, not
// std::nullopt. Entries meant to have no picture at all, such as the none entry and the sprints,
// pass std::nullopt themselves.
std::optional<QUrl> pictureOf(const std::optional<QString>& address) {
    return address && !address->isEmpty() ? QUrl(*address) : QUrl();
}

}  // namespace

// JiraFieldSelector ---------------------------------------------------------------

JiraFieldSelector::JiraFieldSelector(const QString& title, bool required, bool roundPictures, QWidget* parent)
    : QWidget(parent), m_combo(new ui::ImageComboBox(roundPictures, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* heading = new ui::SectionTitle(title, required, this);
    heading->setBuddy(m_combo);  // assistive technology reads the heading as the drop-down's label
    layout->addWidget(heading);
    layout->addWidget(m_combo);
    m_combo->setAccessibleName(title);
}

// Replaces all entries. `current` is copied when fill is called, before addEntries runs, so a
// caller that finds its row inside addEntries has to set the index again afterwards.
void JiraFieldSelector::fill(const std::function<void()>& addEntries, int current) {
    m_filling = true;
    m_combo->clearEntries();
    addEntries();
    m_combo->setCurrentIndex(current);
    m_filling = false;
}

// JiraProjectSelector --------------------------------------------------------------

JiraProjectSelector::JiraProjectSelector(bool defaultChecked, std::optional<JiraProject> selected,
                                         QList<JiraProject> projects, Chosen onChosen,
                                         DefaultChanged onDefaultChanged, QWidget* parent)
    : QWidget(parent),
      m_defaultChecked(defaultChecked),
      m_selected(std::move(selected)),
      m_projects(std::move(projects)),
      m_onChosen(std::move(onChosen)),
      m_onDefaultChanged(std::move(onDefaultChanged)),
      m_pages(new QStackedWidget(this)) {
    // As tall as what it shows: a form with room to spare gives it to the
    // space below the fields, not to gaps around the heading.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    // The spinner page goes in first: as the only page of the stack it is the one shown until
    // showRemaining adds and selects another.
    auto* spinnerPage = new QWidget(m_pages);
    auto* spinnerLayout = new QHBoxLayout(spinnerPage);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(new ui::ProgressSpinner(28, ui::brandColor(), spinnerPage), 0, Qt::AlignCenter);
    m_pages->addWidget(spinnerPage);
    // Started last, when the members and the spinner page exist: a QCoro task runs at once, and
    // reaches showRemaining within this call if nothing it awaits has to wait.
    runDetached(filterProjects(), QStringLiteral("Filtering the projects failed:"), lcJiraReporting());
}

// Drops the projects whose property says the app is off. A project without an id cannot be asked
// about and stays. All given projects stay when no workspace is selected or when a read throws.
// For example, of A with the app on, B without an id and C with the app off, A and B remain.
QCoro::Task<void> JiraProjectSelector::filterProjects() {
    QPointer<JiraProjectSelector> self(this);
    // A copy held by the coroutine, so the loops below do not read the widget's members, which may
    // be gone after an await.
    const QList<JiraProject> given = m_projects;
    QList<JiraProject> remaining = given;
    try {
        AtlassianManager& jira = AtlassianManager::instance();
        const std::optional<JiraWorkspace> site = co_await jira.selectedWorkspace();
        if (site) {
            // One property read per project, all under way at once.
            std::vector<std::optional<QCoro::Task<JiraProperty>>> reads;
            for (const JiraProject& project : given) {
                if (project.id) {
                    reads.emplace_back(jira.fetchForgeApp(site->id, *project.id));
                } else {
                    // The empty slot keeps `reads` as long as `given`, so index i means the same
                    // project in both.
                    reads.emplace_back(std::nullopt);
                }
            }
            remaining.clear();
            for (qsizetype i = 0; i < given.size(); ++i) {
                bool keep = true;
                if (reads[static_cast<size_t>(i)]) {
                    // Awaited in list order, whichever answer arrives first, so the remaining
                    // projects keep the order they were given in.
                    const JiraProperty property = co_await *reads[static_cast<size_t>(i)];
                    keep = property.appEnabled();
                }
                if (keep) {
                    remaining.append(given[i]);
                }
            }
        }
    } catch (const std::exception& error) {
        qCWarning(lcJiraReporting).noquote() << "Filtering the projects failed:" << error.what();
        // The list may be half filled when a read throws; putting the full one back means an error
        // hides no project.
        remaining = given;
    }
    // The selector may have been destroyed during an await; from here on its members are used, so
    // this test has to come first.
    if (!self) {
        co_return;
    }
    m_remaining = remaining;
    // Cleared, and the page built, before the signal, so a slot of filtered() finds isFiltering()
    // false and the drop-down in place.
    m_filtering = false;
    showRemaining();
    Q_EMIT filtered();
}

// Adds a page to the stack and switches to it. When no project remains, the page holds only the
// message; m_combo and m_default stay null, so callers of comboBox() and defaultBox() must expect
// null then, as well as while filtering runs.
void JiraProjectSelector::showRemaining() {
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (m_remaining.isEmpty()) {
        auto* disabled =
            new QLabel(tr("Bug reporting is disabled for all projects in this workspace."), page);
        disabled->setWordWrap(true);
        disabled->setFont(ui::Fonts::font(14));
        layout->addWidget(disabled);
    } else {
        auto* heading = new ui::SectionTitle(tr("Project"), true, page);
        layout->addWidget(heading);
        m_combo = new ui::ImageComboBox(false, page);
        heading->setBuddy(m_combo);
        m_combo->setAccessibleName(tr("Project"));
        int current = -1;
        for (qsizetype i = 0; i < m_remaining.size(); ++i) {
            const JiraProject& project = m_remaining[i];
            std::optional<QString> avatar;
            if (project.avatarUrls) {
                avatar = project.avatarUrls->value(QStringLiteral("24x24"));
            }
            m_combo->addEntry(project.name.value_or(QString()), pictureOf(avatar));
            // Matched by id alone; a listed project with another name or avatar still counts as
            // the selected one.
            if (m_selected && project.id == m_selected->id) {
                current = static_cast<int>(i);
            }
        }
        m_combo->setCurrentIndex(current);
        // No project was given, or the given one was filtered out. The selection is cleared so
        // that selection() agrees with the drop-down, which shows no entry at -1.
        if (current < 0) {
            m_selected.reset();
        }
        layout->addWidget(m_combo);
        m_default = new QCheckBox(tr(" Set as default"), page);
        m_default->setFont(ui::Fonts::font(14));
        m_default->setChecked(m_defaultChecked);
        // Without a project there is nothing to make the default; the handler below enables the
        // box at the first pick.
        m_default->setEnabled(m_selected.has_value());
        layout->addWidget(m_default);
        connect(m_combo, &QComboBox::activated, this, [this](int index) {
            if (index < 0 || index >= m_remaining.size()) {
                return;
            }
            // Rows were added in the order of m_remaining, so the row number is also the index of
            // the project.
            m_selected = m_remaining[index];
            m_default->setEnabled(true);
            if (m_onChosen) {
                m_onChosen(*m_selected);
            }
        });
        connect(m_default, &QCheckBox::toggled, this, [this](bool checked) {
            m_defaultChecked = checked;
            if (m_onDefaultChanged) {
                m_onDefaultChanged(checked);
            }
        });
    }
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
}

// May be called while the projects are still being filtered: the box does not exist then, and
// showRemaining takes the stored value when it creates it.
void JiraProjectSelector::setDefaultChecked(bool checked) {
    m_defaultChecked = checked;
    if (m_default) {
        // Without the blocker the toggled handler would report the form's own change back to it
        // through m_onDefaultChanged.
        const QSignalBlocker quiet(m_default);
        m_default->setChecked(checked);
    }
}

// IssueTypeSelector ----------------------------------------------------------------

IssueTypeSelector::IssueTypeSelector(QList<IssueType> types, std::optional<IssueType> selected,
                                     std::function<void(const IssueType&)> onChosen, QWidget* parent)
    : JiraFieldSelector(tr("Type"), true, false, parent), m_types(std::move(types)) {
    // Found while the entries are added, hence the second setCurrentIndex after fill, which was
    // handed -1. With no match it stays -1 and no type is shown as chosen.
    int current = -1;
    fill(
        [&] {
            for (qsizetype i = 0; i < m_types.size(); ++i) {
                m_combo->addEntry(m_types[i].name.value_or(tr("No Item")), pictureOf(m_types[i].iconUrl));
                if (selected && m_types[i].id == selected->id) {
                    current = static_cast<int>(i);
                }
            }
        },
        -1);
    m_combo->setCurrentIndex(current);
    connect(m_combo, &QComboBox::activated, this, [this, onChosen = std::move(onChosen)](int index) {
        if (index >= 0 && index < m_types.size() && onChosen) {
            onChosen(m_types[index]);
        }
    });
}

void JiraFieldSelector::fillAfterNone(const QString& none, qsizetype count,
                                      const std::function<Entry(qsizetype)>& entry,
                                      const std::function<bool(qsizetype)>& isSelected,
                                      std::function<void(std::optional<qsizetype>)> onChosen) {
    // Entry i sits in row i + 1, because row 0 is the none entry. `entry` and `isSelected` are
    // used only during this call and may capture locals by reference; `onChosen` is moved into the
    // connection, so what it captures must live as long as the drop-down can be used.
    int current = 0;
    fill(
        [&] {
            m_combo->addEntry(none, std::nullopt);
            for (qsizetype i = 0; i < count; ++i) {
                const auto [text, picture] = entry(i);
                m_combo->addEntry(text, picture);
                // Row 0 doubles as "not found yet", so the first match wins: a match at i = 1
                // gives row 2 and later ones are not looked at.
                if (current == 0 && isSelected(i)) {
                    current = static_cast<int>(i) + 1;
                }
            }
        },
        0);
    m_combo->setCurrentIndex(current);
    connect(m_combo, &QComboBox::activated, this, [count, onChosen = std::move(onChosen)](int index) {
        if (!onChosen || index < 0) {
            return;
        }
        // Turns the row back into an index: with a count of 3, row 3 gives 2, while row 0 or a row
        // past the list gives nothing.
        onChosen(index == 0 || index > count ? std::nullopt : std::optional<qsizetype>(index - 1));
    });
}

// JiraAssigneeSelector ---------------------------------------------------------------

JiraAssigneeSelector::JiraAssigneeSelector(std::optional<Actor> selected, QList<Actor> members,
                                           std::function<void(const std::optional<Actor>&)> onChosen,
                                           QWidget* parent)
    : JiraFieldSelector(tr("Assignee"), false, true, parent), m_members(std::move(members)) {
    // The lambdas read m_members through `this`; it is not changed after construction, so a row
    // picked much later still fits the list.
    fillAfterNone(
        tr("Unassigned"), m_members.size(),
        [this](qsizetype i) {
            return Entry{m_members[i].displayName.value_or(QString()), pictureOf(m_members[i].avatarUrl)};
        },
        [&](qsizetype i) { return selected && m_members[i].accountId == selected->accountId; },
        [this, onChosen = std::move(onChosen)](std::optional<qsizetype> index) {
            if (onChosen) {
                onChosen(index ? std::optional<Actor>(m_members[*index]) : std::nullopt);
            }
        });
}

// JiraPrioritiesSelector -------------------------------------------------------------

JiraPrioritiesSelector::JiraPrioritiesSelector(QList<IssuePriority> priorities,
                                               std::optional<IssuePriority> selected,
                                               std::function<void(const IssuePriority&)> onChosen,
                                               QWidget* parent)
    : JiraFieldSelector(tr("Priorities"), false, false, parent),
      m_priorities(std::move(priorities)),
      m_given(selected),
      m_choice(std::move(selected)) {
    // m_given keeps what the form last passed, m_choice what is chosen now. They start out equal
    // and part when the user picks another priority.
    rebuild();
    connect(m_combo, &QComboBox::activated, this, [this, onChosen = std::move(onChosen)](int index) {
        if (index < 0 || index >= m_priorities.size()) {
            return;
        }
        m_choice = m_priorities[index];
        if (onChosen) {
            onChosen(*m_choice);
        }
    });
}

// Tells a new wish of the form from a repeat of the old one. Say the form gave id 3 and the user
// then picked 2: another update with 3 leaves 2 chosen, while an update with 1 adopts 1. Neither
// case calls onChosen.
void JiraPrioritiesSelector::update(const QList<IssuePriority>& priorities,
                                    const std::optional<IssuePriority>& selected) {
    auto idOf = [](const std::optional<IssuePriority>& priority) {
        return priority ? priority->id : std::nullopt;
    };
    // A list is new when its length, its ids or their order differ; changed names or icons alone
    // do not count.
    const bool newList =
        priorities.size() != m_priorities.size() ||
        !std::equal(priorities.begin(), priorities.end(), m_priorities.begin(),
                    [](const IssuePriority& a, const IssuePriority& b) { return a.id == b.id; });
    // Replaced before the search below, so the kept choice is the new list's record of that id,
    // with its present name and icon.
    m_priorities = priorities;
    if (idOf(selected) != idOf(m_given)) {
        m_choice = selected;
    } else if (newList && m_choice) {
        std::optional<IssuePriority> same;
        for (const IssuePriority& priority : m_priorities) {
            if (priority.id == m_choice->id) {
                same = priority;
            }
        }
        // Empty when the new list lacks the id; rebuild then shows no entry and selection()
        // returns nothing.
        m_choice = same;
    }
    m_given = selected;
    rebuild();
}

// Lists m_priorities afresh and shows m_choice, matched by id. Both have to be up to date before
// the call.
void JiraPrioritiesSelector::rebuild() {
    int current = -1;
    fill(
        [&] {
            for (qsizetype i = 0; i < m_priorities.size(); ++i) {
                m_combo->addEntry(m_priorities[i].name.value_or(tr("no item")),
                                  pictureOf(m_priorities[i].iconUrl));
                if (m_choice && m_priorities[i].id == m_choice->id) {
                    current = static_cast<int>(i);
                }
            }
        },
        -1);
    m_combo->setCurrentIndex(current);
}

// JiraSprintSelector -------------------------------------------------------------------

JiraSprintSelector::JiraSprintSelector(QList<Sprint> sprints, std::optional<Sprint> selected,
                                       std::function<void(const std::optional<Sprint>&)> onChosen,
                                       QWidget* parent)
    : JiraFieldSelector(tr("Sprints"), false, false, parent), m_sprints(std::move(sprints)) {
    // A draft's sprint stays chosen even when the project has other sprints;
    // it is listed so that what is shown is what will be sent.
    if (selected && std::none_of(m_sprints.begin(), m_sprints.end(),
                                 [&](const Sprint& sprint) { return sprint.id == selected->id; })) {
        // Appended before fillAfterNone takes the size, so the sprint gets a row of its own and
        // can be picked again: added to two listed sprints, it has index 2 and row 3.
        m_sprints.append(*selected);
    }
    fillAfterNone(
        tr("Backlog"), m_sprints.size(),
        [this](qsizetype i) {
            return Entry{m_sprints[i].name, std::nullopt};
        },
        [&](qsizetype i) { return selected && m_sprints[i].id == selected->id; },
        [this, onChosen = std::move(onChosen)](std::optional<qsizetype> index) {
            if (onChosen) {
                onChosen(index ? std::optional<Sprint>(m_sprints[*index]) : std::nullopt);
            }
        });
}

}  // namespace quibbet

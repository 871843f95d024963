#include "drafts_screen.h"

#include <QApplication>
#include <QCoroFuture>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <algorithm>

#include "attachments/user_directory.h"
#include "backend/network_errors.h"
#include "core/detached_task.h"
#include "core/logging.h"
#include "drafts_widgets.h"
#include "jira/atlassian_manager.h"
#include "jira/jira_answer_cache.h"
#include "jira/jira_services.h"
#include "jira_reporting/jira_drafts.h"
#include "persistence/secure_storage_manager.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/progress_spinner.h"
#include "without_jira/without_jira_draft_manager.h"

namespace quibbet {
namespace {

// Entries are made a page at a time, one page per event-loop turn: at most
// this many, and no more once a turn has taken this long, so that a slower
// machine makes smaller pages instead of stalling the window.
constexpr int kEntriesPerPage = 40;
constexpr qint64 kTurnBudgetMs = 8;
constexpr int kEntrySpacing = 10;
// While Jira does not answer it is asked again after this pause, doubled each
// time up to the longest: soon after a short drop-out, rarely when it is long.
constexpr std::chrono::seconds kFirstRetryPause{30};
constexpr std::chrono::seconds kLongestRetryPause{300};

QString errorText(const std::exception& error) {
    if (const auto* network = dynamic_cast<const NetworkException*>(&error)) {
        // "Connection refused" and the like say nothing to the user.
        return network->isNoAnswer() ? QObject::tr("no connection to Jira") : network->errorMessage();
    }
    return QString::fromUtf8(error.what());
}

// A draft name is a microsecond time; anything else has no date to show.
QDateTime timeOfName(const QString& name) {
    bool ok = false;
    const qint64 micros = name.toLongLong(&ok, 10);
    return ok ? QDateTime::fromMSecsSinceEpoch(micros / 1000) : QDateTime();
}

QString avatarOf(const JiraProject& project) {
    if (!project.avatarUrls || project.avatarUrls->isEmpty()) {
        return QString();
    }
    // Jira lists "48x48" first; the map keeps its entries sorted, so ask for it by name.
    return project.avatarUrls->value(QStringLiteral("48x48"), project.avatarUrls->first());
}

void fillWithBrand(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ui::brandColor());
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QLabel* titleLabel(QWidget* parent) {
    auto* title = new QLabel(QObject::tr("Drafts"), parent);
    title->setFont(ui::Fonts::font(28, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: white;"));
    return title;
}

QLabel* emptyLabel(QWidget* parent) {
    auto* empty = new QLabel(QObject::tr("There are no saved drafts."), parent);
    empty->setAlignment(Qt::AlignCenter);
    empty->setFont(ui::Fonts::font(18));
    empty->setStyleSheet(QStringLiteral("color: white;"));
    return empty;
}

// What a draft's publication has come to, for its entry.
void describePublication(const LoadedDrafts& draft, DraftEntry& entry) {
    if (JiraPublisher::isRunning(draft.name)) {
        entry.status = QObject::tr("Publishing…");
        entry.canEdit = entry.canDelete = entry.canPublish = false;
        return;
    }
    const std::optional<Publication>& publication = draft.draft.publishing;
    if (!publication) {
        return;
    }
    QStringList parts;
    if (publication->issueId) {
        // The issue exists: only finishing it makes sense, not changing it.
        entry.canEdit = false;
        const qsizetype done = publication->uploaded.size() + publication->missing.size();
        parts.append(QObject::tr("%1 created, %2 of %3 files uploaded")
                         .arg(publication->issueKey.value_or(QObject::tr("Issue")))
                         .arg(done)
                         .arg(draft.draft.attachments.size()));
    }
    if (publication->error) {
        parts.append(QObject::tr("Not published: %1").arg(*publication->error));
        entry.statusIsError = true;
    } else {
        parts.append(QObject::tr("Publishing was interrupted"));
    }
    entry.status = parts.join(QStringLiteral(" — "));
}

// The icon address of the type with this id, or the empty text.
QString iconOf(const QList<IssueType>& types, const QString& issueTypeId) {
    for (const IssueType& type : types) {
        if (type.id && !issueTypeId.isEmpty() && *type.id == issueTypeId) {
            return type.iconUrl.value_or(QString());
        }
    }
    return QString();
}

// The line beside the title that tells of a Jira failure. Quiet: regular
// weight, smaller than the entries' titles, not red (nothing is lost, the
// drafts are all there). Of the palette's greys only the lightest reads at
// 4.5:1 on the brand colour (4.6:1); the darker ones measure 1.1 to 3.7:1
// there.
QLabel* problemLabel(QWidget* parent) {
    auto* line = new QLabel(parent);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setMinimumWidth(1);
    line->setFont(ui::Fonts::font(15));
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, ui::fieldBorder());
    line->setPalette(palette);
    line->hide();
    return line;
}

}  // namespace

DraftsScreen::DraftsScreen(QWidget* parent)
    : QWidget(parent),
      m_retryPause(kFirstRetryPause),
      m_spinner(new ui::ProgressSpinner(64, Qt::white, this)),
      m_scroll(new QScrollArea(this)) {
    fillWithBrand(this);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this,
            [this] { runDetached(refreshFromJira(), QStringLiteral("Asking Jira again"), lcUi()); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_scroll->setWidgetResizable(true);
    // The list is as wide as the window: long texts wrap, nothing hides beside it.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // No style sheet on the scroll area: every widget of hundreds of entries
    // would go through style-sheet matching as it is shown. The scroll bar
    // gets an opaque groove in the window colour, not the brand colour
    // showing through it.
    m_scroll->viewport()->setAutoFillBackground(false);
    QScrollBar* bar = m_scroll->verticalScrollBar();
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    bar->setPalette(barPalette);
    bar->setAutoFillBackground(true);
    m_scroll->hide();
    layout->addWidget(m_scroll, 1);
    runDetached(bootstrap(), QStringLiteral("Loading the drafts"), lcUi());
}

DraftsScreen::~DraftsScreen() = default;

QCoro::Task<QStringList> DraftsScreen::listOfDrafts() {
    return JiraDrafts::listOfDrafts();
}

QStringList DraftsScreen::groupOrder() const {
    QStringList ids;
    for (const auto& group : m_groups) {
        ids.append(group.first);
    }
    return ids;
}

QList<DraftItem*> DraftsScreen::items() const {
    return m_scroll->widget() ? m_scroll->widget()->findChildren<DraftItem*>() : QList<DraftItem*>();
}

QCoro::Task<void> DraftsScreen::bootstrap() {
    QPointer<DraftsScreen> self(this);
    QString step = QStringLiteral("reading the without-Jira flag");
    try {
        QCoro::Task<bool> asking = SecureStorageManager::instance().getIsWithoutJira();
        const bool withoutJira = co_await asking;
        if (!self) {
            co_return;
        }
        m_withoutJira = withoutJira;
        if (withoutJira) {
            step = QStringLiteral("listing the without-Jira drafts");
            // The folder is the signed-in user's, found here; the files are
            // read on a worker.
            const QString folder = WithoutJiraDraftManager::draftsFolder();
            QFuture<QList<WithoutJiraLoadedDraft>> reading =
                QtConcurrent::run([folder] { return WithoutJiraDraftManager::listDraftsIn(folder); });
            QList<WithoutJiraLoadedDraft> drafts = co_await reading;
            if (!self) {
                co_return;
            }
            m_withoutJiraDrafts = std::move(drafts);
        } else {
            step = QStringLiteral("reading the Jira sites");
            QCoro::Task<QList<JiraWorkspace>> readingSites = AtlassianManager::instance().jiraWorkspaces();
            const QList<JiraWorkspace> sites = co_await readingSites;
            QCoro::Task<std::optional<JiraWorkspace>> readingSelected =
                AtlassianManager::instance().selectedWorkspace();
            const std::optional<JiraWorkspace> selected = co_await readingSelected;
            if (!self) {
                co_return;
            }
            if (selected) {
                const auto site = std::find_if(sites.cbegin(), sites.cend(),
                                               [&](const JiraWorkspace& s) { return s.id == selected->id; });
                if (site == sites.cend()) {
                    throw std::runtime_error("the selected site is not among the account's sites");
                }
                m_workspace = *site;
                m_answers = std::make_unique<JiraAnswerCache>(site->id);
            }
            step = QStringLiteral("loading the Jira drafts");
            QCoro::Task<void> loading = initBackground();
            co_await loading;
        }
    } catch (const std::exception& error) {
        qCWarning(lcUi).noquote() << QStringLiteral("Bootstrap error: ") + QString::fromUtf8(error.what());
        qCWarning(lcUi).noquote() << QStringLiteral("Failed while ") + step;
    }
    if (!self) {
        co_return;
    }
    m_loaded = true;
    redraw();
    // Jira only adds to drafts that are there: an empty list asks nothing.
    if (m_workspace && !m_groups.isEmpty()) {
        QCoro::Task<void> refreshing = refreshFromJira();
        co_await refreshing;
    }
}

QCoro::Task<void> DraftsScreen::initBackground() {
    QPointer<DraftsScreen> self(this);
    if (!m_workspace) {
        co_return;
    }
    // Only the disk: the drafts are listed whether Jira answers or not.
    const int load = ++m_loadsStarted;
    DraftGroups read;
    try {
        QCoro::Task<QString> finding = UserDirectory::getDraftsDirectory();
        const QString folder = co_await finding;
        if (!self) {
            co_return;
        }
        QFuture<DraftGroups> reading = QtConcurrent::run([folder] { return JiraDrafts::readGroups(folder); });
        read = co_await reading;
    } catch (const std::exception& error) {
        qCWarning(lcUi).noquote() << QStringLiteral("Error has occured while fetching drafts : ") +
                                         QString::fromUtf8(error.what());
    }
    // Loads overlap when drafts are deleted in quick succession; the one
    // started later saw the folder last, so an earlier one that ends after it
    // is dropped.
    if (!self || load < m_loadInstalled) {
        co_return;
    }
    m_loadInstalled = load;
    for (const QString& problem : std::as_const(read.unreadable)) {
        qCWarning(lcUi).noquote() << QStringLiteral("An error has occurred while reading file: ") + problem;
    }
    m_groups = std::move(read.groups);
    qCDebug(lcUi).noquote() << QStringLiteral("Draft groups: ") + QString::number(m_groups.size());
}

QCoro::Task<void> DraftsScreen::refreshFromJira() {
    QPointer<DraftsScreen> self(this);
    if (!m_workspace || !m_answers || m_refreshing) {
        co_return;
    }
    m_refreshing = true;
    m_retry.stop();
    const QString siteId = m_workspace->id;
    const QStringList projectIds = groupOrder();
    for (const QString& projectId : projectIds) {
        m_typesAsked.insert(projectId);
    }
    // Entries without a known icon show that one is on its way.
    for (const Shown& shown : std::as_const(m_shown)) {
        if (shown.item) {
            showIssueType(shown.item, shown.projectId, shown.issueTypeId);
        }
    }
    QString problem;
    bool answered = true;
    try {
        ReadProjectsService service;
        QCoro::Task<std::optional<QList<JiraProject>>> fetching = service.getProjects(siteId);
        const std::optional<QList<JiraProject>> projects = co_await fetching;
        if (!self) {
            co_return;
        }
        if (projects) {
            m_answers->setProjects(*projects);
            for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
                if (it.value()) {
                    showProject(it.value(), it.key());
                }
            }
        }
    } catch (const std::exception& error) {
        // The headings keep what Jira said last time, or the project ids.
        qCWarning(lcUi).noquote() << "Projects unreadable:" << error.what();
        problem = errorText(error);
        answered = !isNoAnswer(error);
    }
    if (!self) {
        co_return;
    }
    if (answered) {
        // Every project's types at once; each group updates as its answer comes.
        std::vector<QCoro::Task<QString>> asking;
        for (const QString& projectId : projectIds) {
            asking.push_back(refreshIssueTypes(siteId, projectId));
        }
        for (QCoro::Task<QString>& task : asking) {
            const QString failure = co_await task;
            if (problem.isEmpty()) {
                problem = failure;
            }
        }
        if (!self) {
            co_return;
        }
    }
    // A project whose types were not asked for (Jira was out of reach) shows
    // what it had, no longer waiting.
    m_typesAsked.clear();
    for (const Shown& shown : std::as_const(m_shown)) {
        if (shown.item) {
            showIssueType(shown.item, shown.projectId, shown.issueTypeId);
        }
    }
    m_refreshing = false;
    showJiraProblem(problem);
    if (problem.isEmpty()) {
        m_retryPause = kFirstRetryPause;
    } else {
        m_retry.start(m_retryPause);
        m_retryPause = std::min(m_retryPause * 2, kLongestRetryPause);
    }
    Q_EMIT jiraRefreshed();
}

QCoro::Task<QString> DraftsScreen::refreshIssueTypes(QString siteId, QString projectId) {
    QPointer<DraftsScreen> self(this);
    ++m_issueTypeRequestsMade;
    QString failure;
    try {
        IssuesService service;
        QCoro::Task<std::optional<QList<IssueType>>> fetching = service.getIssueTypes(projectId, siteId);
        const std::optional<QList<IssueType>> types = co_await fetching;
        if (self && types) {
            m_answers->setIssueTypes(projectId, *types);
        }
    } catch (const std::exception& error) {
        qCWarning(lcUi).noquote() << "Issue types of project" << projectId << "unreadable:" << error.what();
        failure = errorText(error);
    }
    if (!self) {
        co_return failure;
    }
    m_typesAsked.remove(projectId);
    for (const Shown& shown : std::as_const(m_shown)) {
        if (shown.item && shown.projectId == projectId) {
            showIssueType(shown.item, projectId, shown.issueTypeId);
        }
    }
    co_return failure;
}

void DraftsScreen::showIssueType(DraftItem* item, const QString& projectId,
                                 const QString& issueTypeId) const {
    const std::optional<QList<IssueType>> types = m_answers ? m_answers->issueTypes(projectId) : std::nullopt;
    if (types) {
        item->showIssueTypeIcon(iconOf(*types, issueTypeId));
    } else if (m_typesAsked.contains(projectId)) {
        item->showIssueTypeWaiting();
    } else {
        item->showIssueTypeIcon(QString());
    }
}

void DraftsScreen::showProject(DraftSectionHeader* header, const QString& projectId) const {
    const std::optional<JiraProject> project = m_answers ? m_answers->project(projectId) : std::nullopt;
    const QString name = project ? project->name.value_or(QString()) : QString();
    // Without a name from Jira the group is still told apart, by its id.
    header->setProject(project ? avatarOf(*project) : QString(), name.isEmpty() ? projectId : name);
}

void DraftsScreen::showJiraProblem(const QString& problem) {
    m_jiraProblem = problem.isEmpty() ? QString() : tr("Error: ") + problem;
    if (m_problemLine) {
        m_problemLine->setText(m_jiraProblem);
        m_problemLine->setVisible(!m_jiraProblem.isEmpty());
    }
}

void DraftsScreen::redraw() {
    m_spinner->hide();
    m_scroll->show();
    ++m_generation;
    m_pending.clear();
    m_headers.clear();
    m_shown.clear();
    m_list = m_withoutJira ? buildWithoutJiraList() : buildJiraList();
    m_scroll->setWidget(m_list);
    drawPending(m_generation);
}

// Hundreds of entries are made a page per event-loop turn, so the first ones
// show at once and the window never stalls while the rest are made. A page is
// filled before it joins the list: its entries are laid out and shown
// together, and the list lays out one page more per turn, not every entry it
// holds again.
void DraftsScreen::drawPending(int generation) {
    if (generation != m_generation || !m_list) {
        return;
    }
    if (!m_pending.isEmpty()) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kEntrySpacing);
        QElapsedTimer spent;
        spent.start();
        for (int made = 0; made < kEntriesPerPage && !m_pending.isEmpty() && spent.elapsed() < kTurnBudgetMs;
             ++made) {
            column->addWidget(m_pending.takeFirst()(page));
        }
        append(m_list, page);
    }
    if (!m_pending.isEmpty()) {
        QTimer::singleShot(0, this, [this, generation] { drawPending(generation); });
        return;
    }
    Q_EMIT redrawn();
}

void DraftsScreen::append(QWidget* list, QWidget* page) {
    auto* column = static_cast<QVBoxLayout*>(list->layout());
    column->insertWidget(column->count() - 1, page);  // before the closing stretch
}

QWidget* DraftsScreen::emptyOrOpenList(bool empty) {
    auto* list = new QWidget;
    // The list paints its own brand-coloured background. (Marked translucent,
    // it let nothing clear what was drawn beneath: the previous screen and
    // every scrolled-away heading stayed on screen.)
    fillWithBrand(list);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(40, 30, 40, 30);
    column->setSpacing(kEntrySpacing);
    // A Jira failure goes beside the title: above the list, and never
    // pushing the entries down when it comes or goes.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(24);
    titleRow->addWidget(titleLabel(list));
    m_problemLine = problemLabel(list);
    m_problemLine->setText(m_jiraProblem);
    m_problemLine->setVisible(!m_jiraProblem.isEmpty());
    titleRow->addWidget(m_problemLine, 1, Qt::AlignVCenter);
    column->addLayout(titleRow);
    column->addStretch(1);
    if (empty) {
        column->addWidget(emptyLabel(list));
        column->addStretch(2);
    }
    return list;
}

QWidget* DraftsScreen::buildJiraList() {
    QWidget* list = emptyOrOpenList(m_groups.isEmpty());
    if (m_groups.isEmpty()) {
        return list;
    }
    for (const auto& [projectId, drafts] : m_groups) {
        m_pending.append([this, id = projectId](QWidget* page) {
            auto* header = new DraftSectionHeader(page);
            showProject(header, id);
            m_headers.insert(id, header);
            return header;
        });
        for (const LoadedDrafts& draft : drafts) {
            m_pending.append(
                [this, draft, id = projectId](QWidget* page) { return makeJiraItem(page, draft, id); });
        }
    }
    return list;
}

DraftItem* DraftsScreen::makeJiraItem(QWidget* page, const LoadedDrafts& draft, const QString& projectId) {
    DraftEntry entry;
    entry.title = draft.draft.issueFields.summary;
    entry.time = timeOfName(draft.name);
    entry.attachmentCount = static_cast<int>(draft.draft.attachments.size());
    entry.canPublish = draft.draft.publishable;
    describePublication(draft, entry);
    auto* item = new DraftItem(entry, page);
    const QString typeId = draft.draft.issueFields.issueTypeId;
    m_shown.append({item, projectId, typeId});
    showIssueType(item, projectId, typeId);
    connect(item, &DraftItem::editRequested, this,
            [this, draft] { runDetached(editDraft(draft), QStringLiteral("Opening a draft"), lcUi()); });
    connect(item, &DraftItem::deleteRequested, this,
            [this, draft] { runDetached(onDeleteDraft(draft), QStringLiteral("Deleting a draft"), lcUi()); });
    connect(item, &DraftItem::publishRequested, this, [this, draft, projectId] {
        runDetached(publishToJira(draft, projectId), QStringLiteral("Publishing a draft"), lcUi());
    });
    return item;
}

QWidget* DraftsScreen::buildWithoutJiraList() {
    QWidget* list = emptyOrOpenList(m_withoutJiraDrafts.isEmpty());
    if (m_withoutJiraDrafts.isEmpty()) {
        return list;
    }
    for (const WithoutJiraLoadedDraft& draft : m_withoutJiraDrafts) {
        m_pending.append([this, draft](QWidget* page) {
            DraftEntry entry;
            entry.title = draft.details.title.isEmpty() ? tr("(No title)") : draft.details.title;
            entry.time = draft.createdAt;
            entry.attachmentCount = static_cast<int>(draft.details.attachments.size());
            entry.withoutJira = true;
            entry.offersPublish = false;
            auto* item = new DraftItem(entry, page);
            item->showPlain();
            connect(item, &DraftItem::editRequested, this, [this, draft] {
                runDetached(editWithoutJiraDraft(draft), QStringLiteral("Opening a draft"), lcUi());
            });
            connect(item, &DraftItem::deleteRequested, this,
                    [this, draft] { deleteWithoutJiraDraft(draft); });
            return item;
        });
    }
    return list;
}

}  // namespace quibbet

/*
 * Builds the settings screen and keeps its widgets in step with a few members. The constructor
 * lays everything out, shows the defaults once and then starts three independent loads; each
 * writes its result into the members and finishes in loadDone(), which calls refresh(). The member
 * state reaches the widgets through refresh(), so code that changes a member has to call it
 * afterwards. The loads hold a QPointer to the screen, because it may be deleted while they wait.
 * Buttons and drop-down start their coroutines through runDetached(), with a text and a log
 * category for failures.
 */
#include "settings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "auth_screen_parts.h"
#include "core/detached_task.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "frame/main_frame.h"
#include "jira/atlassian_manager.h"
#include "jira/auth_manager.h"
#include "persistence/general_app_data.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "settings_desktop.h"
#include "settings_parts.h"
#include "ui/busy_overlay.h"
#include "ui/controls.h"
#include "ui/fonts.h"
#include "ui/form_controls.h"
#include "ui/icons.h"
#include "ui/palette.h"

namespace quibbet {
namespace {

constexpr int kCardsMaxWidth = 1040;

QLabel* whiteLabel(const QString& text, int size, QFont::Weight weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(ui::Fonts::font(size, weight));
    label->setStyleSheet(QStringLiteral("color: white;"));
    return label;
}

QLabel* cardTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(ui::Fonts::font(20, QFont::Bold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ui::cardText().name()));
    return label;
}

// The pressed colour is derived from the accent: darker(115) divides its brightness by 1.15, so
// both states follow a change of the palette.
QPushButton* redButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ui::Fonts::font(15, QFont::Medium));
    button->setMinimumHeight(40);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " border-radius: 8px; padding: 0 18px; }"
                                         "QPushButton:pressed { background: %2; }")
                              .arg(ui::redAccent().name(), ui::redAccent().darker(115).name()));
    return button;
}

}  // namespace

Settings::Settings(QWidget* parent) : QWidget(parent), m_version(GeneralAppData::quibbetVersion()) {
    buildUi();
    // Shows the defaults, "/" for both addresses and an empty site list, so the screen is complete
    // before the first load ends.
    refresh();
    // The loads run side by side; each one refreshes the screen when it ends.
    m_pendingLoads = 3;
    // The count has to be set before the first load starts, because QCoro tasks run at once up to
    // their first real wait. A load that needs no wait calls loadDone() within this line; with the
    // count still at 0 its decrement would be skipped, and a 3 set later would never come down to
    // 0.
    runDetached(loadEmails(), QStringLiteral("Reading the account addresses failed:"), lcAuthScreens());
    runDetached(loadWithoutJira(), QStringLiteral("Reading the without-Jira flag failed:"), lcAuthScreens());
    runDetached(loadWorkspaces(), QStringLiteral("Reading the workspaces failed:"), lcAuthScreens());
}

// Runs once, before the first refresh(): that method uses the labels, the drop-down and the
// buttons created here and in the two card builders without null checks.
void Settings::buildUi() {
    auto* content = new QWidget;
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The second selector reaches the page, which is a child of the viewport, itself a child of
    // the scroll area. Without it the page would cover the brand colour with its own background.
    // The cards lie deeper and are not matched.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }")
                              .arg(ui::brandColor().name()));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(scroll);

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(40, 20, 40, 40);
    column->setSpacing(0);

    auto* topRow = new QHBoxLayout;
    topRow->addStretch(1);
    m_logoutFromJira = redButton(tr("Logout from Jira account"), QStringLiteral("logoutFromJira"), page);
    connect(m_logoutFromJira, &QPushButton::clicked, this, [this] {
        runDetached(logoutFromJira(), QStringLiteral("Signing out of Jira failed:"), lcAuthScreens());
    });
    topRow->addWidget(m_logoutFromJira);
    topRow->addSpacing(12);
    m_logout = redButton(tr("Log out"), QStringLiteral("logout"), page);
    connect(m_logout, &QPushButton::clicked, this,
            [this] { runDetached(logout(), QStringLiteral("Signing out failed:"), lcAuthScreens()); });
    topRow->addWidget(m_logout);
    column->addLayout(topRow);

    auto* logo = new QLabel(page);
    logo->setFixedSize(72, 72);
    logo->setScaledContents(true);
    logo->setPixmap(ui::bundledPicture(QStringLiteral("app_icon"), logo->size()));
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(whiteLabel(tr("Settings"), 32, QFont::Bold, page), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto* divider = new QFrame(page);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 90);"));
    column->addWidget(divider);
    column->addSpacing(32);

    auto* cards = new QWidget(page);
    cards->setMaximumWidth(kCardsMaxWidth);
    auto* cardsRow = new QHBoxLayout(cards);
    cardsRow->setContentsMargins(0, 0, 0, 0);
    cardsRow->setSpacing(24);
    cardsRow->addWidget(buildAccountCard(), 1);
    cardsRow->addWidget(buildJiraCard(), 1);
    // As wide as the page allows, up to the cap, and centred.
    auto* cardsLine = new QHBoxLayout;
    cardsLine->addStretch(1);
    // The cards get 100 of 102 stretch shares until they reach kCardsMaxWidth; the outer stretches
    // then split the rest evenly. On a line of 1240 pixels the cards take 1040 and 100 stay free
    // on each side.
    cardsLine->addWidget(cards, 100);
    cardsLine->addStretch(1);
    column->addLayout(cardsLine);
    column->addSpacing(32);
    column->addWidget(new DesktopSettings(page), 0, Qt::AlignHCenter);
    column->addSpacing(24);

    m_versionLabel = whiteLabel(QString(), 14, QFont::Normal, page);
    m_versionLabel->setObjectName(QStringLiteral("version"));
    column->addWidget(m_versionLabel, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The page already has its layout at this point, which QScrollArea requires for the page to
    // become visible. The scroll area owns the page from here on.
    scroll->setWidget(page);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MainFrame(content, routes::kSettings, true, this));
    // Created after the frame and kept out of the layout: a later sibling is stacked on top, so
    // the overlay can cover the frame.
    m_busy = new ui::BusyOverlay(this);
}

// The card starts without a parent and gets one when buildUi() adds it to the row of cards. The
// address label stays empty until refresh() fills it.
QWidget* Settings::buildAccountCard() {
    auto* card = new SettingsCard;
    auto* layout = card->contentLayout();
    layout->addWidget(cardTitle(tr("Your Quibbet account"), card));
    layout->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new PersonAvatar(card));
    m_accountLabel = new ElidedLabel(card);
    m_accountLabel->setObjectName(QStringLiteral("accountEmail"));
    row->addWidget(m_accountLabel, 1);
    layout->addLayout(row);
    // The stretch takes up spare height, so the button stays at the bottom edge when the card
    // beside it is taller.
    layout->addStretch(1);
    layout->addSpacing(24);
    auto* remove = new ui::StyledButton(tr("Delete your Quibbet account"),
                                        ui::StyledButton::Style::OutlinedDanger, card);
    remove->setObjectName(QStringLiteral("deleteAccount"));
    remove->setFixedWidth(340);
    connect(remove, &QPushButton::clicked, this, [this] {
        runDetached(deleteAccount(), QStringLiteral("Deleting the account failed:"), lcAuthScreens());
    });
    layout->addWidget(remove, 0, Qt::AlignHCenter);
    return card;
}

// Creates the parts for all states of the account at once: the "not connected" text, the drop-down
// and the "no workspaces" text. refresh() then shows exactly one of these three, so changing the
// state needs no rebuilding.
QWidget* Settings::buildJiraCard() {
    auto* card = new SettingsCard;
    auto* layout = card->contentLayout();
    layout->addWidget(cardTitle(tr("Linked Jira account"), card));
    layout->addSpacing(20);
    m_jiraLabel = new ElidedLabel(card);
    m_jiraLabel->setObjectName(QStringLiteral("jiraEmail"));
    layout->addWidget(m_jiraLabel);
    layout->addSpacing(20);
    auto* prompt = new QLabel(tr("Select your workspace:"), card);
    prompt->setFont(ui::Fonts::font(15, QFont::Medium));
    prompt->setStyleSheet(QStringLiteral("color: %1;").arg(ui::cardText().name()));
    layout->addWidget(prompt);
    layout->addSpacing(10);

    m_notConnected = new QLabel(tr("Jira is not connected for this account."), card);
    m_notConnected->setObjectName(QStringLiteral("notConnected"));
    m_notConnected->setFont(ui::Fonts::font(15));
    m_notConnected->setStyleSheet(QStringLiteral("color: %1;").arg(ui::cardHint().name()));
    layout->addWidget(m_notConnected);

    m_sitesBox = new QComboBox(card);
    m_sitesBox->setObjectName(QStringLiteral("workspaces"));
    // Visible while the current index is -1, which is what refresh() sets when no site is
    // selected.
    m_sitesBox->setPlaceholderText(tr("Choose Workspace"));
    ui::setHintColor(m_sitesBox);
    m_sitesBox->setCursor(Qt::PointingHandCursor);
    m_sitesBox->setFont(ui::Fonts::font(15));
    m_sitesBox->setMinimumHeight(44);
    // The colours are filled in by marker number, not by position in the text, so %4, the text
    // colour, can stand before %3, the focus border.
    m_sitesBox->setStyleSheet(
        QStringLiteral(
            "QComboBox { background: %1; border: 1px solid %2; border-radius: 8px; padding: 0 14px;"
            " color: %4; }"
            "QComboBox:focus { border: 2px solid %3; }"
            "QComboBox::drop-down { border: none; width: 32px; }"
            "QComboBox::down-arrow { image: url(:/assets/ic_arrow_down.svg); width: 14px; height: 14px; }")
            .arg(ui::fieldFill().name(), ui::lineGrey().name(), ui::brandColor().name(),
                 ui::cardText().name()));
    // The activated signal comes only from a choice by the user, even if the same entry is picked
    // again. An index set by refresh() therefore never starts a project check, as it could with
    // currentIndexChanged.
    connect(m_sitesBox, &QComboBox::activated, this, [this](int index) {
        runDetached(chooseWorkspace(index), QStringLiteral("Choosing a workspace failed:"), lcAuthScreens());
    });
    layout->addWidget(m_sitesBox);

    m_noSites = new QLabel(tr("No workspaces found."), card);
    m_noSites->setObjectName(QStringLiteral("noWorkspaces"));
    m_noSites->setFont(ui::Fonts::font(15));
    m_noSites->setStyleSheet(QStringLiteral("color: %1;").arg(ui::cardHint().name()));
    layout->addWidget(m_noSites);
    layout->addStretch(1);
    layout->addSpacing(24);

    m_selectButton =
        new ui::StyledButton(tr("Select workspace"), ui::StyledButton::Style::PrimaryFilled, card);
    m_selectButton->setObjectName(QStringLiteral("selectWorkspace"));
    connect(m_selectButton, &QPushButton::clicked, this, [this] {
        runDetached(saveWorkspace(), QStringLiteral("Saving the workspace failed:"), lcAuthScreens());
    });
    layout->addWidget(m_selectButton, 0, Qt::AlignHCenter);
    return card;
}

// Rewrites the widgets from the members and changes no member itself, so it can be called
// repeatedly. A call between two loads shows loaded values next to defaults.
void Settings::refresh() {
    m_accountLabel->setText(m_accountEmail);
    m_jiraLabel->setText(m_jiraEmail);
    m_logoutFromJira->setVisible(!m_withoutJira);
    m_notConnected->setVisible(m_withoutJira);
    m_sitesBox->setVisible(!m_withoutJira && !m_sites.isEmpty());
    m_noSites->setVisible(!m_withoutJira && m_sites.isEmpty());
    m_selectButton->setVisible(!m_withoutJira);

    QStringList names;
    // Stays -1, Qt's value for no current entry, unless a site matches the selection.
    int selectedIndex = -1;
    for (int i = 0; i < m_sites.size(); ++i) {
        names.append(m_sites[i].name);
        // Compares ids because two sites may share a name. With sites a, b and c and b selected,
        // the loop ends with index 1.
        if (m_selected && m_sites[i].id == m_selected->id) {
            selectedIndex = i;
        }
    }
    // Clearing and refilling the box and setting its index would emit change signals; the blocker
    // keeps the box silent until this method returns.
    const QSignalBlocker quiet(m_sitesBox);
    QStringList shown;
    for (int i = 0; i < m_sitesBox->count(); ++i) {
        shown.append(m_sitesBox->itemText(i));
    }
    // Refilling is needed only when the names or their order differ. Equal names with other ids
    // need none, because an entry is tied to its site by its position in m_sites, not by its text.
    if (shown != names) {
        m_sitesBox->clear();
        m_sitesBox->addItems(names);
    }
    // Has to follow the refill, since clear() drops the current index.
    m_sitesBox->setCurrentIndex(selectedIndex);

    // The same condition as the early return in saveWorkspace(): without a selection there is
    // nothing to store.
    const bool canSave = m_selected.has_value();
    m_selectButton->setEnabled(canSave);
    m_selectButton->setActive(canSave);

    m_versionLabel->setVisible(!m_version.isEmpty());
    m_versionLabel->setText(tr("Version ") + m_version);
}

// A load that runs to its end calls this once, so the count goes from 3 over 2 and 1 to 0, where
// isLoaded() becomes true. The check keeps it from going negative. Whoever starts loadEmails()
// again has to raise the count first, as saveWorkspace() does.
void Settings::loadDone() {
    if (m_pendingLoads > 0) {
        --m_pendingLoads;
    }
    refresh();
}

// Reads the two addresses one after the other and publishes them together. Both locals start as
// "/", so a missing or empty address is shown as "/" instead of a blank label. Runs at the start
// and again from saveWorkspace().
QCoro::Task<void> Settings::loadEmails() {
    // Taken before the first wait, while the screen surely exists. It turns null if the screen is
    // deleted meanwhile, and after a wait the members are reached only through it.
    QPointer<Settings> self(this);
    QString account = QStringLiteral("/");
    QString jira = QStringLiteral("/");
    try {
        const SessionManagerWrapper session;
        const std::optional<QString> email = co_await session.userEmail();
        const std::optional<JiraUser> user = co_await AtlassianManager::instance().currentJiraUser();
        if (email && !email->isEmpty()) {
            account = *email;
        }
        // The order of the checks matters: the user and the address inside it are both optional,
        // and an empty optional must not be dereferenced.
        if (user && user->emailAddress && !user->emailAddress->isEmpty()) {
            jira = *user->emailAddress;
        }
    } catch (const std::exception& error) {
        // Either address unreadable: neither is shown.
        qCDebug(lcAuthScreens).noquote()
            << "Settings could not read the addresses: " + auth::errorText(error);
        account = jira = QStringLiteral("/");
    }
    if (self) {
        self->m_accountEmail = account;
        self->m_jiraEmail = jira;
        self->loadDone();
    }
}

// The flag decides in refresh() whether the card offers the workspaces and the Jira sign-out or
// just says that Jira is not connected. An exception is not caught here, so it ends the task and
// m_withoutJira keeps its value.
QCoro::Task<void> Settings::loadWithoutJira() {
    QPointer<Settings> self(this);
    const bool withoutJira = co_await SecureStorageManager::instance().getIsWithoutJira();
    if (self) {
        self->m_withoutJira = withoutJira;
        self->loadDone();
    }
}

// Both waits come before any member is written, so one check of self after the second is enough,
// and the list and the selection change together.
QCoro::Task<void> Settings::loadWorkspaces() {
    QPointer<Settings> self(this);
    const QList<JiraWorkspace> sites = co_await AtlassianManager::instance().jiraWorkspaces();
    const std::optional<JiraWorkspace> stored = co_await AtlassianManager::instance().selectedWorkspace();
    if (!self) {
        co_return;
    }
    self->m_sites = sites;
    // Only a stored choice that is still among the sites counts; there is no
    // default here.
    self->m_selected.reset();
    // A stored choice with an empty id counts as none. With sites a, b and c, a stored b selects
    // the second site, while a stored x leaves the selection empty and the save button disabled.
    if (stored && !stored->id.isEmpty()) {
        for (const JiraWorkspace& site : sites) {
            if (site.id == stored->id) {
                // Takes the entry from the fresh list and not the stored record, so the name is
                // the one just loaded.
                self->m_selected = site;
                break;
            }
        }
    }
    self->loadDone();
}

// A caller has to reach clearBusy() after success and after failure, or the overlay stays up.
void Settings::setBusy(const QString& text) {
    m_busy->showBusy(text);
}

void Settings::clearBusy() {
    m_busy->hideBusy();
}

// Used after both sign-outs and after the deletion of the account, when the earlier screens belong
// to a session that has ended. Callers check shown() first; without a navigator nothing happens.
void Settings::replaceEverythingWith(const QString& route) {
    if (Navigator* navigator = auth::navigatorFor(this)) {
        navigator->pushNamedAndRemoveUntil(route, {}, nullptr);
    }
}

}  // namespace quibbet

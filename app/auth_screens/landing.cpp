#include "landing.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/detached_task.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_arguments.h"
#include "core/route_names.h"
#include "frame/main_frame.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "slideshow.h"
#include "ui/controls.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/progress_spinner.h"

namespace quibbet {
namespace {

QWidget* centred(QWidget* inner) {
    // The box is created without a parent, so whoever receives it has to give it one. The layout
    // makes `inner` a child of the box.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(inner, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return box;
}

QLabel* logo(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("logo"));
    label->setFixedSize(96, 96);
    label->setScaledContents(true);
    label->setPixmap(ui::bundledPicture(QStringLiteral("app_icon"), label->size()));
    return label;
}

void pushCodeLogin(QWidget* screen, LoginViaCodeFlowType flow) {
    Navigator* navigator = Navigator::of(screen);
    if (!navigator) {
        navigator = navigatorKey().currentState();
    }
    if (navigator) {
        navigator->pushNamed(routes::kCodeLogin, QVariant::fromValue(flow));
    }
}

}  // namespace

Landing::Landing(QWidget* parent) : QWidget(parent), m_stack(new QStackedLayout(this)) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::brandColor());
    setPalette(pal);
    m_reading = new MainFrame(centred(new ui::ProgressSpinner(44, Qt::white)), QString(), false);
    m_empty = new QWidget;
    m_stack->addWidget(m_reading);
    m_stack->addWidget(m_empty);
    // The slideshow and the main view are built when first shown: a start
    // shows one of them.
    setView(View::Reading);

    runDetached(logTermsCheck(), QStringLiteral("Error checking ToS status:"), lcAuthScreens());
    runDetached(showViewForFirstStart(), QStringLiteral("Reading the first-start flag failed:"),
                lcAuthScreens());
}

QWidget* Landing::buildMainView() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(0);
    layout->addWidget(logo(column), 0, Qt::AlignHCenter);
    layout->addSpacing(32);
    auto* heading = new QLabel(tr("Your Quibbet account"), column);
    heading->setFont(ui::Fonts::font(32, QFont::Bold));
    heading->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    auto* text = new QLabel(tr("To get started log into or create your Quibbet account."), column);
    text->setFont(ui::Fonts::font(16));
    text->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addSpacing(40);
    auto* login = new ui::StyledButton(tr("Log in"), ui::StyledButton::Style::PrimaryLight, column);
    login->setObjectName(QStringLiteral("login"));
    connect(login, &QPushButton::clicked, this, [this] { pushCodeLogin(this, LoginViaCodeFlowType::login); });
    layout->addWidget(login, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    auto* create =
        new ui::StyledButton(tr("Create account"), ui::StyledButton::Style::OutlinedOnBrand, column);
    create->setObjectName(QStringLiteral("createAccount"));
    connect(create, &QPushButton::clicked, this,
            [this] { pushCodeLogin(this, LoginViaCodeFlowType::register_); });
    layout->addWidget(create, 0, Qt::AlignHCenter);
    return centred(column);
}

void Landing::setView(View view) {
    m_view = view;
    switch (view) {
        case View::Reading:
            m_stack->setCurrentWidget(m_reading);
            break;
        case View::Empty:
            m_stack->setCurrentWidget(m_empty);
            break;
        case View::Slideshow:
            if (!m_slideshow) {
                m_slideshow = new Slideshow;
                m_stack->addWidget(m_slideshow);
                connect(m_slideshow, &Slideshow::getStartedPressed, this, [this] {
                    runDetached(finishFirstStart(), QStringLiteral("Finishing the first start failed:"),
                                lcAuthScreens());
                });
            }
            m_stack->setCurrentWidget(m_slideshow);
            break;
        case View::Main:
            if (!m_main) {
                m_main = new MainFrame(buildMainView(), QString(), false);
                m_stack->addWidget(m_main);
            }
            m_stack->setCurrentWidget(m_main);
            break;
    }
}

QCoro::Task<void> Landing::logTermsCheck() {
    // Only written to the log; the screen does not depend on it.
    const QString user = AccountService::instance().signInEmail();
    const bool shouldShow = co_await SecureStorageManager::instance().needToShowTerms(user);
    qCDebug(lcAuthScreens).noquote() << QStringLiteral("ToS check - shouldShow: ") +
                                            (shouldShow ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<void> Landing::showViewForFirstStart() {
    // Lives in the coroutine frame and turns null if the screen is deleted during the read; `this`
    // would give no such sign.
    QPointer<Landing> self(this);
    const bool firstStart = co_await SecureStorageManager::instance().getShowingFirstTime();
    if (self) {
        self->setView(firstStart ? View::Slideshow : View::Main);
    }
}

QCoro::Task<void> Landing::finishFirstStart() {
    QPointer<Landing> self(this);
    // Must finish before the flag is read again, or the read could still find a first start and
    // bring the slideshow back.
    co_await SecureStorageManager::instance().setShowingFirstTime();
    if (self) {
        // Reading the flag again leaves showViewForFirstStart as the one place that turns it into
        // a view.
        co_await self->showViewForFirstStart();
    }
}

}  // namespace quibbet

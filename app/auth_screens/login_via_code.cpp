#include "login_via_code.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "auth_screen_parts.h"
#include "code_entry.h"
#include "core/detached_task.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "jira/auth_manager.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/progress_spinner.h"

namespace quibbet {
namespace {

constexpr int kFieldWidth = 360;

QLabel* smallText(const QString& text, QWidget* parent) {
    QLabel* label = auth::bodyLabel(text, parent);
    label->setFont(ui::Fonts::font(14));
    return label;
}

// Equal stretches on both sides keep a widget of fixed width in the middle of the row.
QWidget* centred(QWidget* widget, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(widget);
    layout->addStretch();
    return row;
}

}  // namespace

LoginViaCode::LoginViaCode(LoginViaCodeFlowType flow, QWidget* parent) : QWidget(parent), m_flow(flow) {
    const auth::ScreenSkeleton skeleton = auth::buildSkeleton(this);
    connect(skeleton.back, &QAbstractButton::clicked, this, [this] {
        // With no page to return to, the arrow does nothing.
        if (Navigator* navigator = auth::navigatorFor(this); navigator && navigator->canPop()) {
            navigator->pop();
        }
    });
    m_stages = new QStackedWidget(this);
    // The order matters: the email stage gets index 0 and the code stage index 1, which
    // requestCode selects by number. Building both here also means that setWrongCode and showEvent
    // find their widgets from the start.
    m_stages->addWidget(buildEmailStage());
    m_stages->addWidget(buildCodeStage());
    skeleton.column->addWidget(m_stages);
}

LoginViaCode::~LoginViaCode() = default;

void LoginViaCode::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The screen asks for one thing at a time: its field is ready for typing.
    QWidget* field = m_codeSent ? static_cast<QWidget*>(m_codeEntry) : m_email;
    // Runs from the event loop, once the show event has been dealt with. The field is also the
    // timer's context object, so the call is dropped if the field is deleted first.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

// Only a QVariant holding exactly this enum with the value login selects the login; an empty one
// or one of another type means registration. The metatype is compared first because value() falls
// back to a default-constructed value when it cannot convert, and that could be mistaken for a
// choice.
LoginViaCodeFlowType LoginViaCode::flowFrom(const QVariant& argument) {
    if (argument.metaType() == QMetaType::fromType<LoginViaCodeFlowType>() &&
        argument.value<LoginViaCodeFlowType>() == LoginViaCodeFlowType::login) {
        return LoginViaCodeFlowType::login;
    }
    return LoginViaCodeFlowType::register_;
}

bool LoginViaCode::isValidEmail(const QString& email) {
    static const QRegularExpression check(QStringLiteral("^[A-Za-z](.*)([@]{1})(.{1,})(\\.)(.{1,})$"));
    return check.match(email).hasMatch();
}

QWidget* LoginViaCode::buildEmailStage() {
    auto* stage = new QWidget(this);
    auto* layout = new QVBoxLayout(stage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(auth::logoLabel(96, false, stage), 0, Qt::AlignHCenter);
    layout->addWidget(ui::verticalSpacer(28, stage));
    layout->addWidget(auth::headingLabel(
        m_flow == LoginViaCodeFlowType::login ? tr("Welcome back") : tr("Create an account"), stage));
    layout->addWidget(ui::verticalSpacer(32, stage));

    m_email = new ui::TextField(tr("enter your email address"), stage);
    m_email->setObjectName(QStringLiteral("email"));
    m_email->setFixedWidth(kFieldWidth);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText |
                                 Qt::ImhNoAutoUppercase);
    layout->addWidget(m_email, 0, Qt::AlignHCenter);
    layout->addWidget(ui::verticalSpacer(24, stage));

    // The button and the progress indicator share one place of the button's size.
    auto* action = new QWidget(stage);
    action->setFixedSize(256, 48);
    auto* actionLayout = new QHBoxLayout(action);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    m_continue = new ui::StyledButton(tr("Continue"), ui::StyledButton::Style::PrimaryLight, action);
    m_spinner = new ui::ProgressSpinner(36, Qt::white, action);
    m_spinner->hide();
    actionLayout->addWidget(m_continue, 0, Qt::AlignCenter);
    actionLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    connect(m_continue, &QPushButton::clicked, this, [this] {
        runDetached(continuePressed(), QStringLiteral("Asking for a sign-in code failed:"), lcUi());
    });
    // Return in the only field does what the only button does.
    connect(m_email, &QLineEdit::returnPressed, m_continue, [this] {
        if (m_continue->isVisible()) {
            m_continue->click();
        }
    });
    layout->addWidget(action, 0, Qt::AlignHCenter);
    layout->addWidget(ui::verticalSpacer(20, stage));
    layout->addWidget(smallText(tr("We’ll send a code to your email for logging into your account."), stage));
    return stage;
}

QWidget* LoginViaCode::buildCodeStage() {
    auto* stage = new QWidget(this);
    auto* layout = new QVBoxLayout(stage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(auth::headingLabel(tr("Enter the verification code sent via email"), stage));
    layout->addWidget(ui::verticalSpacer(32, stage));

    m_codeEntry = new auth::CodeEntry(stage);
    connect(m_codeEntry, &auth::CodeEntry::edited, this, [this] { setWrongCode(false); });
    layout->addWidget(centred(m_codeEntry, stage));
    layout->addWidget(ui::verticalSpacer(12, stage));

    m_wrongCodeLabel = new QLabel(tr("Wrong code, check and try again"), stage);
    m_wrongCodeLabel->setFont(ui::Fonts::font(15, QFont::Bold));
    // Red straight on the brand colour is hard to read: the notice sits on a white pill.
    m_wrongCodeLabel->setStyleSheet(
        QStringLiteral("color: %1; background: white; border-radius: 6px; padding: 3px 12px;")
            .arg(ui::redAccent().name()));
    m_wrongCodeLabel->setAlignment(Qt::AlignCenter);
    // Keeps its place while hidden so that the page does not jump.
    QSizePolicy keepPlace = m_wrongCodeLabel->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_wrongCodeLabel->setSizePolicy(keepPlace);
    m_wrongCodeLabel->hide();
    layout->addWidget(m_wrongCodeLabel, 0, Qt::AlignHCenter);
    layout->addWidget(ui::verticalSpacer(12, stage));

    m_sentTo = smallText(QString(), stage);
    m_sentTo->setTextFormat(Qt::RichText);
    layout->addWidget(m_sentTo);
    layout->addWidget(ui::verticalSpacer(24, stage));

    m_submit = new ui::StyledButton(tr("Submit"), ui::StyledButton::Style::PrimaryLight, stage);
    connect(m_submit, &QPushButton::clicked, this, [this] {
        runDetached(submitPressed(), QStringLiteral("Checking the sign-in code failed:"), lcUi());
    });
    connect(m_codeEntry, &auth::CodeEntry::submitted, m_submit, &QPushButton::click);
    layout->addWidget(m_submit, 0, Qt::AlignHCenter);
    layout->addWidget(ui::verticalSpacer(20, stage));
    layout->addWidget(smallText(tr("Didn’t receive the code? Please check your Spam folder."), stage));
    return stage;
}

// The flag counts only once the code stage has been reached.
bool LoginViaCode::isWrongCodeShown() const {
    return m_wrongCode && m_codeSent;
}

// Swaps button and spinner so that one of them is visible at a time. Each way out of a request
// that leaves the screen in use has to call this with false, or the user is left with a spinner
// and no button.
void LoginViaCode::setLoading(bool loading) {
    m_loading = loading;
    m_continue->setVisible(!loading);
    m_spinner->setVisible(loading);
}

void LoginViaCode::setWrongCode(bool wrong) {
    m_wrongCode = wrong;
    m_wrongCodeLabel->setVisible(wrong);
}

void LoginViaCode::showError(const QString& text) {
    runDetached(ui::Dialogs::showMessage(this, tr("Error"), text, tr("Dismiss")),
                QStringLiteral("Showing an error failed:"), lcUi());
}

QCoro::Task<void> LoginViaCode::continuePressed() {
    const QString email = m_email->text();
    if (!isValidEmail(email)) {
        runDetached(
            ui::Dialogs::showMessage(this, tr("Please enter a valid email address."), QString(), tr("OK")),
            QStringLiteral("Showing an error failed:"), lcUi());
        co_return;
    }
    QPointer<QWidget> self(this);
    setLoading(true);
    if (m_flow == LoginViaCodeFlowType::login) {
        co_await SecureStorageManager::instance().setPreviousUser(email);
    } else {
        QString failure;
        try {
            co_await AuthManager::instance().registerCustomer(email);
        } catch (const std::exception& error) {
            failure = auth::errorText(error);
        }
        if (!failure.isNull()) {
            consolePrint(QStringLiteral("Error requesting auth code: ") + failure);
            if (auth::isStillShown(self)) {
                setLoading(false);
                showError(failure);
            }
            co_return;
        }
    }
    if (!self) {
        co_return;  // left while the account was made: nothing more to ask for
    }
    co_await requestCode(email);
}

QCoro::Task<void> LoginViaCode::requestCode(QString email) {
    QPointer<QWidget> self(this);
    // The address as typed names the report folders of later runs too.
    co_await AccountService::instance().rememberSignInEmail(email);
    std::optional<AuthCodeResponse> answer;
    QString failure;
    try {
        answer = co_await AuthManager::instance().requestAuthCode(email);
    } catch (const std::exception& error) {
        failure = auth::errorText(error);
    }
    if (!answer) {
        consolePrint(QStringLiteral("Error requesting auth code: ") + failure);
        if (auth::isStillShown(self)) {
            setLoading(false);
            showError(failure);
        }
        co_return;
    }
    if (!auth::isStillShown(self)) {
        co_return;
    }
    m_expectedCode = answer->code;
    setLoading(false);
    m_codeSent = true;
    m_codeEntry->reset();
    setWrongCode(false);
    m_sentTo->setText(tr("We’ve sent a code to your email for logging into your account") +
                      QStringLiteral(" <b>") + AccountService::instance().signInEmail().toHtmlEscaped() +
                      QStringLiteral("</b>"));
    m_stages->setCurrentIndex(1);
    QTimer::singleShot(0, m_codeEntry, [entry = m_codeEntry] { entry->setFocus(Qt::OtherFocusReason); });
}

QCoro::Task<void> LoginViaCode::submitPressed() {
    // A click on "Submit" takes the keyboard: give it back to the boxes, so
    // that a correction can be typed at once (the dialog returns it there too).
    m_codeEntry->setFocus(Qt::OtherFocusReason);
    // Tested before the comparison because code() leaves out empty boxes: five digits would
    // otherwise be reported as a wrong code instead of an incomplete one.
    if (!m_codeEntry->isComplete()) {
        showError(tr("Please enter full 6-digit code"));
        co_return;
    }
    // Without a stored code every entry counts as wrong, and the first test keeps the dereference
    // after it valid.
    if (!m_expectedCode || m_codeEntry->code() != *m_expectedCode) {
        setWrongCode(true);
        co_return;
    }
    if (m_submitting) {
        co_return;  // a second press while the first one goes on would open the next screen twice
    }
    // Set before the await so that a second press sees it. proceedWithMatchingCode catches the
    // std::exception of both its calls, so the flag is cleared after such a failure as well and
    // the user can submit again.
    m_submitting = true;
    QPointer<QWidget> self(this);
    co_await proceedWithMatchingCode();
    if (self) {
        m_submitting = false;
    }
}

QCoro::Task<void> LoginViaCode::proceedWithMatchingCode() {
    QPointer<QWidget> self(this);
    const QString user = AccountService::instance().signInEmail().trimmed().toLower();
    QString failure;
    try {
        co_await SessionManagerWrapper().setUserEmail(user);
    } catch (const std::exception& error) {
        failure = auth::errorText(error);
    }
    if (!failure.isNull()) {
        // Without the stored address the later sign-ins cannot work: say so.
        qCWarning(lcUi).noquote() << "Could not store the signed-in address: " + failure;
        if (auth::isStillShown(self)) {
            showError(failure);
        }
        co_return;
    }
    bool showTerms = true;
    try {
        showTerms = co_await SecureStorageManager::instance().needToShowTerms(user);
    } catch (const std::exception& error) {
        qCDebug(lcUi).noquote() << "Error checking ToS status: " + auth::errorText(error);
        showTerms = true;
    }
    if (!auth::isStillShown(self)) {
        co_return;
    }
    if (Navigator* navigator = auth::navigatorFor(this)) {
        navigator->pushNamed(showTerms ? routes::kTerms : routes::kJiraLoginChoice);
    }
}

}  // namespace quibbet

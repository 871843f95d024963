/*
 * Checks, with an opener that records addresses and fails, that a link the desktop cannot open
 * ends up in a dialog showing that address. The opener and the dialog hook are put in place once
 * for the run. Both cases then trigger a link on a screen and compare the tried list with the
 * address in the dialog; the first also copies the address and closes the dialog by its button.
 * The cleanup step closes a dialog that is still showing, so the next case does not find an old
 * one.
 */
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "auth_screens/jira_login_choice.h"
#include "auth_screens/terms_of_service.h"
#include "core/app_config.h"
#include "core/platform_services.h"
#include "test_helpers.h"
#include "test_main.h"
#include "ui/link_fallback.h"

using namespace quibbet;

// A desktop that cannot open addresses: the screens show the address instead.
class TestLinkFallback : public QObject {
    Q_OBJECT
    QList<QUrl> tried;

    // Asks for a visible dialog, because a closed one may still exist among the top-level widgets
    // and must not count.
    static ui::LinkFallbackDialog* shownFallback() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<ui::LinkFallbackDialog*>(widget); dialog && dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }
    static QPushButton* button(QWidget* parent, const QString& name) {
        for (QPushButton* widget : parent->findChildren<QPushButton*>()) {
            // An accessible name, when set, has to equal the text too, so a button that reads
            // differently to a screen reader is not found.
            if (widget->text() == name &&
                (widget->accessibleName().isEmpty() || widget->accessibleName() == name)) {
                return widget;
            }
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        PlatformServices::instance().setUrlOpener(std::make_unique<test::FailingOpener>(&tried));
        ui::LinkFallbackDialog::install();
    }
    void init() { tried.clear(); }
    void cleanup() {
        // Closing makes the dialog invisible, so the next lookup skips it and the loop ends once
        // none is showing.
        while (ui::LinkFallbackDialog* dialog = shownFallback()) {
            dialog->close();
        }
    }

    void jiraConnectionShowsTheAuthorizationAddressToCopy() {
        JiraLoginChoice screen;
        screen.show();
        auto* connect = button(&screen, "Log in with Jira account");
        QVERIFY(connect);
        connect->click();
        QCOMPARE(tried.size(), 1);
        QCOMPARE(tried[0].path(), QString("/authorize"));
        QTRY_VERIFY(shownFallback());
        ui::LinkFallbackDialog* fallback = shownFallback();
        QCOMPARE(fallback->url(), tried[0]);
        auto* link = fallback->findChild<QLineEdit*>("link");
        QCOMPARE(link->text(), tried[0].toString(QUrl::FullyEncoded));
        QVERIFY(link->isReadOnly());

        QGuiApplication::clipboard()->clear();
        QPushButton* copy = button(fallback, "Copy link");
        QVERIFY(copy && fallback->focusWidget() == copy);
        QTest::keyClick(copy, Qt::Key_Space);  // from the keyboard
        QCOMPARE(QGuiApplication::clipboard()->text(), tried[0].toString(QUrl::FullyEncoded));
        bool confirmed = false;
        for (QLabel* label : fallback->findChildren<QLabel*>()) {
            // Visibility is required as well, because the text alone would also match a label that
            // is still hidden.
            confirmed = confirmed || (label->text() == "Link copied" && label->isVisible());
        }
        QVERIFY(confirmed);

        button(fallback, "Close")->click();
        QTRY_VERIFY(!shownFallback());
    }

    void privacyPolicyLinkShowsItsAddress() {
        TermsOfService screen;
        screen.show();
        auto* agreement = screen.findChild<QLabel*>("agreement");
        QVERIFY(agreement);
        Q_EMIT agreement->linkActivated("privacy");
        QCOMPARE(tried, QList<QUrl>({AppConfig::instance().privacyPolicyUrl()}));
        QTRY_VERIFY(shownFallback());
        QCOMPARE(shownFallback()->url(), AppConfig::instance().privacyPolicyUrl());
    }
};

QUIBBET_TEST_MAIN(TestLinkFallback)
#include "tst_link_fallback.moc"

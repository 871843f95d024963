// The Jira form's similar issues, against the sandbox's seeded issues of
// project WEB: WEB-1 "Checkout fails with an expired card" (To Do), WEB-2
// "Checkout button does nothing on Safari" (In Progress), WEB-3 "Checkout
// page crashes after coupon" (Done).
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>

#include "form_fixture.h"
#include "jira_reporting/similar_issues.h"
#include "test_main.h"

using namespace quibbet;
using namespace quibbet::test;

namespace {

QStringList keys(const QList<SimilarIssue>& issues) {
    QStringList found;
    for (const SimilarIssue& issue : issues) {
        found << issue.key;
    }
    found.sort();
    return found;
}

void retype(TicketJiraDetails* form, const QString& text) {
    auto* summary = child<QLineEdit>(form, "Summary");
    QVERIFY(summary);
    summary->selectAll();
    QTest::keyClick(summary, Qt::Key_Backspace);
    QTest::keyClicks(summary, text);
}

}  // namespace

class TestSimilarIssues : public QObject {
    Q_OBJECT
    JiraFormFixture f;
    const QString searchPath = "/ex/jira/" + kAcme + "/rest/api/3/search/jql";

    TicketJiraDetails* openSettled() {
        TicketJiraDetails* form = f.open(f.acme);
        if (!QTest::qWaitFor([&] { return settled(form); }, 15000)) {
            return nullptr;
        }
        return form;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(f.start()); }
    void init() { f.reset(f.acme, QStringLiteral("10000")); }
    void cleanup() { f.nav.stop(); }

    void typingShowsOpenIssuesLikeTheSummary() {
        TicketJiraDetails* form = openSettled();
        QVERIFY(form);
        retype(form, "Checkout");
        QTRY_COMPARE_WITH_TIMEOUT(keys(form->similarIssues()), QStringList({"WEB-1", "WEB-2"}), 10000);
        // What was asked: the project's open issues with those words, five at most.
        const QUrlQuery query(sandbox().requestsTo(searchPath).last()["query"].toString());
        QCOMPARE(query.queryItemValue("jql", QUrl::FullyDecoded),
                 QString("project = 10000 AND statusCategory != Done AND text ~ \"checkout\""));
        QCOMPARE(query.queryItemValue("fields", QUrl::FullyDecoded), QString("summary,status,updated"));
        QCOMPARE(query.queryItemValue("maxResults"), QString("5"));
        // What the user sees: each issue with its status, a link and the offer.
        SimilarIssuesPanel* panel = form->similarIssuesPanel();
        QVERIFY(panel && panel->isVisibleTo(form));
        auto* open = child<QPushButton>(form, "Open WEB-2");
        QVERIFY(open);
        QCOMPARE(open->text(), QString("WEB-2 · In Progress"));
        QCOMPARE(open->accessibleDescription(), QString("Checkout button does nothing on Safari"));
        QCOMPARE(panel->findChildren<QPushButton*>().size(), 4);  // a link and "Add to this issue" each

        retype(form, "checkout EXPIRED card");
        QTRY_COMPARE_WITH_TIMEOUT(keys(form->similarIssues()), QStringList({"WEB-1"}), 10000);
        retype(form, "Überweisung");
        QTRY_COMPARE_WITH_TIMEOUT(keys(form->similarIssues()), QStringList({"WEB-4"}), 10000);
        retype(form, "nothing like it");
        QTRY_VERIFY_WITH_TIMEOUT(form->similarIssues().isEmpty(), 10000);
        QVERIFY(!panel->isVisibleTo(form));
    }

    // An older answer arriving last never replaces the newer one.
    void theNewestSearchWins() {
        TicketJiraDetails* form = openSettled();
        QVERIFY(form);
        QSignalSpy ended(form->similarIssuesPanel(), &SimilarIssuesPanel::searchEnded);
        sandbox().inject({{"path", searchPath}, {"hold", true}});
        retype(form, "Checkout");
        QTRY_COMPARE_WITH_TIMEOUT(sandbox().requestsTo(searchPath).size(), 1, 10000);
        retype(form, "Safari button");
        QTRY_COMPARE_WITH_TIMEOUT(keys(form->similarIssues()), QStringList({"WEB-2"}), 10000);
        QCOMPARE(ended.size(), 1);
        sandbox().control("POST", "/__control/release-held");
        // The older answer may already be in while the control call waits for
        // its own answer: count the ends rather than wait for a later one.
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 10000);
        QCOMPARE(ended.last().at(0).toBool(), false);
        QCOMPARE(keys(form->similarIssues()), QStringList({"WEB-2"}));
    }

    // A failed search is never in the way: no suggestions, the form as it was.
    void aFailedSearchLeavesTheFormWorking() {
        TicketJiraDetails* form = openSettled();
        QVERIFY(form);
        QSignalSpy ended(form->similarIssuesPanel(), &SimilarIssuesPanel::searchEnded);
        sandbox().inject({{"path", searchPath}, {"status", 500}, {"body", "{}"}});
        retype(form, "Checkout");
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.last().at(0).toBool(), false);
        QVERIFY(form->similarIssues().isEmpty());
        QVERIFY(form->canSave());
    }

    void addingToAnIssueIsAChoiceTheDraftKeeps() {
        TicketJiraDetails* form = openSettled();
        QVERIFY(form);
        retype(form, "Safari");
        QTRY_COMPARE_WITH_TIMEOUT(keys(form->similarIssues()), QStringList({"WEB-2"}), 10000);
        auto* add = child<QPushButton>(form, "Add to this issue");
        QVERIFY(add);
        add->setFocus();
        QTest::keyClick(add, Qt::Key_Space);
        const IssueTarget target{"9002", "WEB-2", "Checkout button does nothing on Safari"};
        QCOMPARE(form->addTo(), std::optional<IssueTarget>(target));
        QCOMPARE(form->createDraft().addTo, std::optional<IssueTarget>(target));
        QStringList shown;
        for (QLabel* label : form->similarIssuesPanel()->findChildren<QLabel*>()) {
            if (label->isVisibleTo(form)) {
                shown << label->text();
            }
        }
        QCOMPARE(shown, QStringList({"Adding to WEB-2: Checkout button does nothing on Safari"}));
        QVERIFY(!child<QPushButton>(form, "Add to this issue"));

        auto* instead = child<QPushButton>(form, "New issue instead");
        QVERIFY(instead);
        instead->click();
        QCOMPARE(form->addTo(), std::nullopt);
        QVERIFY(child<QPushButton>(form, "Add to this issue"));
        QCOMPARE(form->createDraft().addTo, std::nullopt);
    }

private:
    SandboxProcess& sandbox() { return f.sandbox; }
};

QUIBBET_TEST_MAIN(TestSimilarIssues)
#include "tst_similar_issues.moc"

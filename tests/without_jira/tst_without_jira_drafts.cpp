/*
 * Checks how drafts are stored as JSON files: the folder chosen from the sign-in address, the
 * exact text written, the lenient reading and the optional members for board progress and
 * environment. Each test starts signed out with an empty documents location, saves through
 * WithoutJiraDraftManager or writes a file by hand, and then reads back both the raw bytes and the
 * parsed draft. The raw bytes matter because the order of members and the absence of optional ones
 * are part of the format.
 */
#include <QStandardPaths>

#include "core/file_io.h"
#include "core/json.h"
#include "persistence/session_manager_wrapper.h"
#include "test_main.h"
#include "without_jira/without_jira_draft_manager.h"

using namespace quibbet;

class TestWithoutJiraDrafts : public QObject {
    Q_OBJECT
    QString folder() const { return WithoutJiraDraftManager::draftsFolder(); }

private Q_SLOTS:
    // Clears the documents location as a whole, because the drafts folder moves with the sign-in
    // address and a test may have written under several.
    void init() {
        AccountService::instance().reset();
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).removeRecursively();
    }

    void folderFollowsTheTrimmedAddress() {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(folder(), documents + "/quibbet_without_jira_drafts");
        AccountService::instance().setSignInEmail("  Ana@Example.com ");
        QCOMPARE(folder(), documents + "/quibbet_without_jira_drafts/Ana@Example.com");
        AccountService::instance().setSignInEmail("../x");
        // The slash is percent-encoded, so the address stays a single folder name and cannot lead
        // out of the drafts folder. The @ and the letter case of the address before it are kept.
        QCOMPARE(folder(), documents + "/quibbet_without_jira_drafts/..%2Fx");
    }

    void saveListDelete() {
        IssueDetails details{"Web",
                             "Bug",
                             "qa@example.com",
                             "Title",
                             "Desc",
                             "Expected",
                             "Actual",
                             {"1718.png", "clip.mov"},
                             QString("not stored")};
        const QString id = WithoutJiraDraftManager::saveDraft(details);
        const QJsonObject stored = json::parseObject(readWholeFile(folder() + "/" + id + ".json"));
        // The ten members are id, createdAt and the eight report fields from project to
        // attachments. The environment was not set, so it adds none.
        QCOMPARE(stored.keys().size(), 10);
        // Compared as bytes because QJsonObject sorts its keys: once parsed, the order in the file
        // can no longer be seen.
        const QByteArray prefix = "{\"id\":\"" + id.toUtf8() + "\",\"project\":\"Web\"";
        QVERIFY(readWholeFile(folder() + "/" + id + ".json").startsWith(prefix));
        QVERIFY(!stored.contains("annotationNotes"));

        QList<WithoutJiraLoadedDraft> drafts = WithoutJiraDraftManager::listDrafts();
        QCOMPARE(drafts.size(), 1);
        // The notes are not stored, so they must be dropped from the original before it can equal
        // what was read back.
        details.annotationNotes.reset();
        QCOMPARE(drafts[0].details, details);
        QCOMPARE(drafts[0].id, id);

        // Saving again keeps the id and moves the draft to the top.
        writeFileAtomically(folder() + "/older.json",
                            R"({"title":"older","createdAt":"2020-01-01T10:00:00.000"})");
        details.title = "Edited";
        QCOMPARE(WithoutJiraDraftManager::saveDraft(details, id), id);
        drafts = WithoutJiraDraftManager::listDrafts();
        QCOMPARE(drafts.size(), 2);
        QCOMPARE(drafts[0].details.title, QString("Edited"));
        // The hand-written file is dated 2020, so it sorts below the draft saved now. Its id comes
        // from the file name, as the JSON holds none.
        QCOMPARE(drafts[1].id, QString("older"));

        WithoutJiraDraftManager::deleteDraft(id);
        // An unknown id must pass quietly: an exception here would fail the test, and the count
        // below shows that nothing else was deleted.
        WithoutJiraDraftManager::deleteDraft("no-such-draft");
        QCOMPARE(WithoutJiraDraftManager::listDrafts().size(), 1);
    }

    void listingIsLenientPerFieldAndSkipsTheRest() {
        writeFileAtomically(folder() + "/only-title.json", R"({"title":"Only a title"})");
        writeFileAtomically(folder() + "/old.json",
                            R"({"title":"old","createdAt":"2021-05-01T08:00:00.123456"})");
        writeFileAtomically(folder() + "/broken.json", "not json");
        // A missing field is read as empty, but a field of the wrong type rejects the whole file.
        // Of the six entries written here, only only-title.json and old.json are listed.
        writeFileAtomically(folder() + "/typed.json", R"({"title":5})");
        writeFileAtomically(folder() + "/notes.txt", R"({"title":"txt"})");
        // A folder whose name ends like a draft's must not be taken for one.
        QDir(folder()).mkdir("sub.json");
        const QList<WithoutJiraLoadedDraft> drafts = WithoutJiraDraftManager::listDrafts();
        QCOMPARE(drafts.size(), 2);
        QCOMPARE(drafts[0].details.title, QString("Only a title"));  // no date: listed as now, so first
        QCOMPARE(drafts[0].details.project, QString());
        QVERIFY(drafts[0].details.attachments.isEmpty());
        QCOMPARE(drafts[1].createdAt.date(), QDate(2021, 5, 1));
    }

    // A draft the board started on carries its ticket; every other draft keeps
    // the format older versions read and write.
    void boardProgressIsAnOptionalPartOfTheDraft() {
        IssueDetails details{"Web", "Bug", "", "Title", "", "", "", {"1.png", "2.png"}, {}};
        const QString id = WithoutJiraDraftManager::saveDraft(details);
        QCOMPARE(WithoutJiraDraftManager::boardProgress(id), BoardProgress{});
        const QByteArray before = readWholeFile(folder() + "/" + id + ".json");

        const BoardProgress progress{QString("tkt_1"), {"1.png"}};
        WithoutJiraDraftManager::recordBoardProgress(id, progress);
        const QByteArray text = readWholeFile(folder() + "/" + id + ".json");
        // The same draft, the members added at its end, the creation time kept.
        QVERIFY(text.startsWith(before.chopped(1)));
        // Without its closing brace the old text is a prefix of the new one, and the rest is
        // exactly these two members. Rewriting the draft in another order or with a new createdAt
        // would break one of the two checks.
        QVERIFY(text.endsWith(R"(,"boardTicketId":"tkt_1","boardFilesOnTicket":["1.png"]})"));
        QCOMPARE(WithoutJiraDraftManager::listDrafts().at(0).details, details);
        QCOMPARE(WithoutJiraDraftManager::boardProgress(id), progress);

        // Saved again from the form (the drafts screen opened it): still tied to its ticket.
        details.title = "Edited";
        // The details handed in know nothing of the ticket, so saving has to carry the progress
        // over from the file it replaces.
        WithoutJiraDraftManager::saveDraft(details, id);
        QCOMPARE(WithoutJiraDraftManager::boardProgress(id), progress);

        // A mistyped member reads as no progress; the draft itself still lists.
        writeFileAtomically(folder() + "/typed.json", R"({"title":"t","boardTicketId":7})");
        // A number where the ticket id belongs costs only the progress. This is milder than for
        // title, where a wrong type drops the draft from the list.
        QCOMPARE(WithoutJiraDraftManager::boardProgress("typed"), BoardProgress{});
        QCOMPARE(WithoutJiraDraftManager::listDrafts().size(), 2);

        // A deleted draft is not brought back by a late answer of the board.
        QVERIFY(WithoutJiraDraftManager::deleteDraft(id));
        // Writing the progress needs the draft's file to exist. It must throw instead of creating
        // the file, or a deleted draft would return holding nothing but a ticket.
        QVERIFY_THROWS_EXCEPTION(FileError, WithoutJiraDraftManager::recordBoardProgress(id, progress));
        QVERIFY(!WithoutJiraDraftManager::exists(id));
    }

    // The environment is kept as the form held it; a draft without one (its
    // environment removed, or older) has no such member and stays without.
    void environmentIsAnOptionalPartOfTheDraft() {
        IssueDetails details{"Web", "Bug", "", "Title", "", "", "", {"1.png"}, {}};
        const QString without = WithoutJiraDraftManager::saveDraft(details);
        const QByteArray plain = readWholeFile(folder() + "/" + without + ".json");
        QVERIFY(!plain.contains("environment"));
        QCOMPARE(WithoutJiraDraftManager::listDrafts().at(0).details.environment, std::nullopt);

        details.environment = "Operating system: Debian GNU/Linux 12 (bookworm)\nQuibbet: 1.0.0";
        const QString id = WithoutJiraDraftManager::saveDraft(details);
        const QByteArray text = readWholeFile(folder() + "/" + id + ".json");
        // In the raw string the \n is a backslash and an n, which is how JSON writes the line
        // break of the environment.
        QVERIFY(text.endsWith(
            R"(,"environment":"Operating system: Debian GNU/Linux 12 (bookworm)\nQuibbet: 1.0.0"})"));
        const std::optional<WithoutJiraLoadedDraft> read = WithoutJiraDraftManager::parseDraft(text, id);
        QVERIFY(read);
        QCOMPARE(read->details, details);
        // The board's progress written into it later keeps it.
        WithoutJiraDraftManager::recordBoardProgress(id, BoardProgress{QString("tkt_2"), {}});
        QCOMPARE(
            WithoutJiraDraftManager::parseDraft(readWholeFile(folder() + "/" + id + ".json"), id)->details,
            details);
        // Not a text: not a draft of ours.
        QVERIFY(!WithoutJiraDraftManager::parseDraft(R"({"title":"t","environment":3})", "typed"));
    }

    void createdAtFormat_data() {
        QTest::addColumn<int>("micros");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole millisecond") << 0 << "2026-12-15T05:21:05.120";
        QTest::newRow("with microseconds") << 456 << "2026-12-15T05:21:05.120456";
    }
    void createdAtFormat() {
        QFETCH(int, micros);
        QFETCH(QString, expected);
        const QDateTime time(QDate(2026, 12, 15), QTime(5, 21, 5, 120));
        // QDateTime holds only milliseconds, so the microseconds come as a second argument: 120 ms
        // with 456 gives .120456, and 0 leaves the three digits .120.
        QCOMPARE(WithoutJiraDraftManager::formatCreatedAt(time, micros), expected);
        QCOMPARE(QDateTime::fromString(expected, Qt::ISODateWithMs).time().msec(), 120);
    }
};

QUIBBET_TEST_MAIN(TestWithoutJiraDrafts)
#include "tst_without_jira_drafts.moc"

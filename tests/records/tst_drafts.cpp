/*
 * Fixes the JSON format of a draft report and the rules for reading it back. example() builds a
 * draft with most members filled in; tests write it with toJson(), change one part and pass the
 * text through read(). draftWith() swaps a single member for raw JSON, which feeds the tables of
 * tolerated and refused shapes. Refused input has to throw JsonReadError, while tolerated input
 * turns into a default or an empty optional. The last tests cover the marker notes as text, in one
 * layout for Jira and one for reports without it.
 */
#include <QJsonDocument>

#include "core/json.h"
#include "core/records/draft.h"
#include "core/records/issue_details.h"
#include "test_main.h"

using namespace quibbet;

namespace {

// Each call gives a fresh draft, so tests may change theirs freely. fileFormatIsExact() spells out
// these values byte for byte, so a change here needs the same change there.
Draft example() {
    Draft draft;
    draft.publishable = true;
    draft.issueFields.projectId = "10000";
    draft.issueFields.summary = "Crash on \"Save\"";
    draft.issueFields.issueTypeId = "10001";
    draft.issueFields.description = IssueDescription::fromText("Steps\nto reproduce");
    draft.issueFields.labels = {"ui", "crash"};
    draft.issueFields.priorityId = "3";
    draft.issueFields.assigneeId = std::optional<QString>("5b10ac8d82e05b22cc7d4ef5");
    draft.attachments = {"1718000000123.png", "clip.mov"};
    // The outer key is the attachment's position from 0, the inner key the marker's number. This
    // entry belongs to what the notes text calls Attachment 1.
    draft.oneTwoThreeEntries = MarkerNotes{{0, {{1, "Button"}, {2, "Wrong colour"}}}};
    draft.sprint = Sprint{37, "https://acme.atlassian.net/rest/agile/1.0/sprint/37", "active", "Sprint 1"};
    return draft;
}

Draft read(const QByteArray& text) {
    return Draft::fromJson(json::parseObject(text));
}

// A minimal readable draft with `member` replaced by `value` (raw JSON).
QByteArray draftWith(const QString& member, const QByteArray& value) {
    QJsonObject fields = json::parseObject(example().issueFields.toJson());
    QJsonObject top = json::parseObject(example().toJson());
    // A "fields." prefix selects a member of the inner object. mid(7) cuts off those seven
    // characters, so "fields.summary" becomes "summary".
    if (member.startsWith("fields.")) {
        // The brackets let a bare value such as 3 be parsed as the one-element list [3] and taken
        // out again. The value must be valid JSON: otherwise at(0) is undefined, and inserting
        // that removes the member.
        fields.insert(member.mid(7), QJsonDocument::fromJson("[" + value + "]").array().at(0));
        // fields is a separate copy, so the change reaches the draft only when it is put back.
        top.insert("fields", fields);
    } else {
        top.insert(member, QJsonDocument::fromJson("[" + value + "]").array().at(0));
    }
    // QJsonObject keeps its keys sorted, so this text has another member order than toJson()
    // writes. Reading must not depend on the order.
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

}  // namespace

class TestDrafts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Compares bytes, so member order and spacing count too. Inside the raw strings \n is a
    // backslash and an n, which is the JSON escape and not a line break.
    void fileFormatIsExact() {
        const QByteArray expected =
            R"({"publishable":true,"fields":{"project":{"id":"10000"},"summary":)"
            "\"Crash on \\\"Save\\\"\","
            R"("issuetype":{"id":"10001"},"description":{"type":"doc","version":1,"content":[{"type":"paragraph",)"
            R"("content":[{"text":"Steps\nto reproduce","type":"text"}]}]},"labels":["ui","crash"],)"
            R"("priority":{"id":"3"},"assignee":{"id":"5b10ac8d82e05b22cc7d4ef5"}},)"
            R"("attachments":["1718000000123.png","clip.mov"],"oneTwoThreeEntries":{"0":{"1":"Button","2":"Wrong colour"}},)"
            R"("sprint":{"id":37,"self":"https://acme.atlassian.net/rest/agile/1.0/sprint/37","state":"active","name":"Sprint 1"}})";
        QCOMPARE(example().toJson(), expected);
    }

    void optionalMembersAreLeftOutOrWrittenAsStated() {
        Draft draft = example();
        draft.issueFields.priorityId.reset();
        // Unassigned is a statement of its own and is written as an id of null, whereas a priority
        // that is not set is left out altogether.
        draft.issueFields.assigneeId = std::optional<QString>();  // unassigned
        // An empty description still has its paragraph with one empty text node.
        draft.issueFields.description = IssueDescription::fromText("");
        draft.oneTwoThreeEntries = MarkerNotes{};
        draft.sprint.reset();
        const QByteArray text = draft.toJson();
        QVERIFY(!text.contains("\"priority\""));
        QVERIFY(text.contains(R"("assignee":{"id":null})"));
        QVERIFY(text.contains(R"("content":[{"text":"","type":"text"}])"));
        // Empty notes are written as {} and not dropped. With the sprint gone they are the last
        // member, so the second brace closes the draft.
        QVERIFY(text.endsWith(R"("oneTwoThreeEntries":{}})"));
        QVERIFY(!text.contains("sprint"));
        QCOMPARE(read(text), draft);
    }

    // Compares the members one at a time so that a failure points to the one that was lost, which
    // comparing whole drafts would not show.
    void roundTripsMemberByMember() {
        const Draft draft = example();
        const Draft back = read(draft.toJson());
        QCOMPARE(back.publishable, draft.publishable);
        QCOMPARE(back.issueFields, draft.issueFields);
        QCOMPARE(back.attachments, draft.attachments);
        QCOMPARE(back.oneTwoThreeEntries, draft.oneTwoThreeEntries);
        QCOMPARE(back.sprint, draft.sprint);
        // And the issue body Jira receives.
        QCOMPARE(Issue{draft.issueFields}.toJson(), "{\"fields\":" + draft.issueFields.toJson() + "}");
    }

    // A report added to an existing issue keeps which one, and its comment's
    // progress; drafts from before read as they always did.
    void existingIssueAndCommentProgress() {
        Draft draft = example();
        // A draft for a new issue has no trace of the member, which keeps its text the same as
        // before a target is set.
        QVERIFY(!draft.toJson().contains("addTo"));
        draft.addTo = IssueTarget{"10042", "WEB-7", "Checkout fails"};
        Publication publication;
        publication.siteId = "site";
        publication.commentSentAt = "2024-05-01T12:00:00.000Z";
        draft.publishing = publication;
        QVERIFY(draft.toJson().contains(R"("addTo":{"id":"10042","key":"WEB-7","summary":"Checkout fails"})"));
        QCOMPARE(read(draft.toJson()), draft);
        // The comment has two stages, sent with no id yet and sent with its id. Both have to
        // survive writing and reading.
        draft.publishing->commentId = "10100";
        QCOMPARE(read(draft.toJson()), draft);
        // A target with only its key is refused rather than read with gaps.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, read(draftWith("addTo", R"({"key":"WEB-7"})")));
        // A send time that is not a timestamp makes the whole draft unreadable. It is not dropped
        // or replaced.
        draft.publishing->commentSentAt = "yesterday";
        QVERIFY_THROWS_EXCEPTION(JsonReadError, read(draft.toJson()));
    }

    // The report's environment goes beside the fields, and only when it has
    // one: a draft without it (older, or removed) reads and writes as before.
    void environmentBesideTheFields() {
        Draft draft = example();
        const QByteArray without = draft.toJson();
        QVERIFY(!without.contains("environment"));
        QCOMPARE(read(without).issueFields.environment, std::nullopt);
        // An explicit null reads the same as no member at all.
        QCOMPARE(read(draftWith("environment", "null")).issueFields.environment, std::nullopt);

        draft.issueFields.environment =
            "Operating system: Debian GNU/Linux 12 (bookworm)\nScreens: 1 — 1920 × 1080";
        const QByteArray with = draft.toJson();
        // chopped(1) takes off the closing brace of the draft, so the expected text is the old one
        // with the environment added as its last top-level member. Nothing before it may change,
        // and the characters outside ASCII appear unescaped.
        QCOMPARE(
            with,
            without.chopped(1) +
                R"(,"environment":"Operating system: Debian GNU/Linux 12 (bookworm)\nScreens: 1 — 1920 × 1080"})");
        QCOMPARE(read(with), draft);
        // An empty text is a text: the user emptied the field, the draft says so.
        draft.issueFields.environment = "";
        // Compared as an optional because an empty text and no text must stay apart: nullopt would
        // mean that the draft has no environment.
        QCOMPARE(read(draft.toJson()).issueFields.environment, std::optional<QString>(""));
        // Not in the fields Jira gets: the form puts it where the project takes it.
        QVERIFY(!draft.issueFields.requestJson().contains("environment"));
    }

    // Only true and the text "TRUE" count as yes here. Other values, even 1 or "yes", read as
    // false without an error, so an odd value cannot make a draft publishable.
    void publishable_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("TRUE text") << QByteArray("\"TRUE\"") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("yes") << QByteArray("\"yes\"") << false;
        QTest::newRow("number") << QByteArray("1") << false;
        QTest::newRow("null") << QByteArray("null") << false;
    }
    void publishable() {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        QCOMPARE(read(draftWith("publishable", value)).publishable, expected);
        // A missing member is removed from the parsed object rather than set to null, since the
        // table's null row covers that other case.
        QJsonObject missing = json::parseObject(example().toJson());
        missing.remove("publishable");
        QCOMPARE(Draft::fromJson(missing).publishable, false);
    }

    // Null is accepted for these optional members and means not set. The table of unreadable
    // shapes shows that the same null is refused for "fields".
    void lenientMembers_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("no marker notes") << "oneTwoThreeEntries" << QByteArray("null");
        QTest::newRow("no sprint") << "sprint" << QByteArray("null");
        QTest::newRow("null priority") << "fields.priority" << QByteArray("null");
    }
    void lenientMembers() {
        QFETCH(QString, member);
        QFETCH(QByteArray, value);
        const Draft draft = read(draftWith(member, value));
        if (member == "oneTwoThreeEntries") {
            // Null gives no notes at all, which differs from the empty set read from {}. The notes
            // text accepts both and is empty for either.
            QCOMPARE(draft.oneTwoThreeEntries, std::nullopt);
            QCOMPARE(annotationNotesText(draft.oneTwoThreeEntries), QString());
        } else if (member == "sprint") {
            QCOMPARE(draft.sprint, std::nullopt);
        } else {
            QCOMPARE(draft.issueFields.priorityId, std::nullopt);
        }
    }

    void unreadableShapes_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("outer key not decimal") << "oneTwoThreeEntries" << QByteArray(R"({"x":{"1":"a"}})");
        QTest::newRow("inner key not decimal") << "oneTwoThreeEntries" << QByteArray(R"({"0":{"one":"a"}})");
        QTest::newRow("note not a text") << "oneTwoThreeEntries" << QByteArray(R"({"0":{"1":5}})");
        QTest::newRow("attachments not texts") << "attachments" << QByteArray("[1]");
        QTest::newRow("fields missing") << "fields" << QByteArray("null");
        QTest::newRow("summary a number") << "fields.summary" << QByteArray("3");
        QTest::newRow("labels not a list") << "fields.labels" << QByteArray("\"ui\"");
        QTest::newRow("project a text") << "fields.project" << QByteArray("\"10000\"");
        QTest::newRow("assignee a text") << "fields.assignee" << QByteArray("\"me\"");
        QTest::newRow("description version a text")
            << "fields.description" << QByteArray(R"({"type":"doc","version":"1","content":[]})");
        // A fraction is refused and not rounded, so 1.5 becomes neither 1 nor 2.
        QTest::newRow("sprint id a fraction")
            << "sprint" << QByteArray(R"({"id":1.5,"self":"s","state":"a","name":"n"})");
        QTest::newRow("sprint without name") << "sprint" << QByteArray(R"({"id":1,"self":"s","state":"a"})");
        // Numbers that do not fit the member's type are refused, never wrapped.
        QTest::newRow("description version beyond int")
            << "fields.description" << QByteArray(R"({"type":"doc","version":4294967296,"content":[]})");
        QTest::newRow("sprint id 1e300")
            << "sprint" << QByteArray(R"({"id":1e300,"self":"s","state":"a","name":"n"})");
        // This is one more than the largest signed 64-bit number, 9223372036854775807. Being a
        // power of two it is exact even as a double, so it tests the very edge of the range.
        QTest::newRow("sprint id 2^63")
            << "sprint" << QByteArray(R"({"id":9223372036854775808,"self":"s","state":"a","name":"n"})");
        // The key itself fits an int, but positions are shown one higher, and 2147483647 + 1 does
        // not. The limit for positions is therefore one lower than for marker numbers.
        QTest::newRow("attachment position shown as 2^31")
            << "oneTwoThreeEntries" << QByteArray(R"({"2147483647":{"1":"a"}})");
        QTest::newRow("attachment position negative")
            << "oneTwoThreeEntries" << QByteArray(R"({"-1":{"1":"a"}})");
        // Marker numbers are shown as they are, so 2147483647 is still allowed and this is the
        // first one refused.
        QTest::newRow("marker number beyond int")
            << "oneTwoThreeEntries" << QByteArray(R"({"0":{"2147483648":"a"}})");
        QTest::newRow("marker number negative") << "oneTwoThreeEntries" << QByteArray(R"({"0":{"-3":"a"}})");
        QTest::newRow("environment a list") << "environment" << QByteArray(R"(["Debian"])");
    }
    // One bad member refuses the whole draft. The caller gets an exception and no partly filled
    // result.
    void unreadableShapes() {
        QFETCH(QString, member);
        QFETCH(QByteArray, value);
        QVERIFY_THROWS_EXCEPTION(JsonReadError, read(draftWith(member, value)));
    }

    // The largest numbers that fit are read as they are.
    void numbersAtTheirLimits() {
        const Draft draft = read(draftWith("oneTwoThreeEntries", R"({"2147483646":{"2147483647":"last"}})"));
        // The position 2147483646 is shown as attachment 2147483647, the highest heading an int
        // can hold.
        QCOMPARE(draft.oneTwoThreeEntries->value(2147483646).value(2147483647), QString("last"));
        // Only the end is compared, because a heading for any position but the first starts with a
        // line break.
        QVERIFY(annotationNotesText(draft.oneTwoThreeEntries)
                    .endsWith("Attachment 2147483647\n 2147483647.last"));
        QCOMPARE(read(draftWith("fields.description", R"({"type":"doc","version":2147483647,"content":[]})"))
                     .issueFields.description.version,
                 2147483647);
    }

    void annotationNotes_data() {
        QTest::addColumn<MarkerNotes>("notes");
        QTest::addColumn<QString>("jira");
        QTest::addColumn<QString>("withoutJira");
        QTest::newRow("empty") << MarkerNotes{} << ""
                               << "";
        // Positions 0 and 2 become headings 1 and 3. The attachment between them has no notes and
        // gets no heading, but it still counts in the numbering.
        QTest::newRow("first and third attachment") << MarkerNotes{{0, {{1, "a"}, {2, "b"}}}, {2, {{1, "c"}}}}
                                                    << "Attachment 1\n 1.a\n 2.b\nAttachment 3\n 1.c"
                                                    << "Attachment 1\n  1. a\n  2. b\nAttachment 3\n  1. c";
        // The line break in front depends on the position and not on whether text came before it,
        // so notes on the second attachment alone start with an empty line.
        QTest::newRow("only the second attachment") << MarkerNotes{{1, {{1, "x"}}}} << "\nAttachment 2\n 1.x"
                                                    << "\nAttachment 2\n  1. x";
        // The notes are given as 10 and then 9 but come out in numeric order. Sorted as text, "10"
        // would be first.
        QTest::newRow("10 after 9") << MarkerNotes{{0, {{10, "ten"}, {9, "nine"}}}}
                                    << "Attachment 1\n 9.nine\n 10.ten"
                                    << "Attachment 1\n  9. nine\n  10. ten";
    }
    void annotationNotes() {
        QFETCH(MarkerNotes, notes);
        QFETCH(QString, jira);
        QFETCH(QString, withoutJira);
        // Both layouts are made from the same notes. They differ only in the marker lines: " 1.a"
        // for Jira, "  1. a" without it.
        QCOMPARE(annotationNotesText(notes), jira);
        QCOMPARE(withoutJiraAnnotationNotesText(notes), withoutJira);
    }
};

QUIBBET_TEST_MAIN(TestDrafts)
#include "tst_drafts.moc"

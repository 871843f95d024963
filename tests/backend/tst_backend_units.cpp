/*
 * Checks the parts of the backend that work without a server: token expiry, the decision to retry,
 * version comparison, file types, request bodies, log masking and the reading of answers. Most
 * tests are tables, in which a _data slot lists inputs and expected results and the slot of the
 * same name checks one row. Times, tokens and answers are passed in as values, so no network or
 * stored session is involved. Several rows differ from a valid input in one detail only, so that a
 * failure points to the rule that was broken.
 */
#include <QJsonDocument>

#include "backend/backend_records.h"
#include "backend/jwt.h"
#include "backend/quibbet_api_managers.h"
#include "backend/request_handlers.h"
#include "backend/token_handler.h"
#include "backend/update_check.h"
#include "core/json.h"
#include "await.h"
#include "test_main.h"

using namespace quibbet;

namespace {

// Builds a token of three parts joined by dots, with header and payload in base64url without
// padding. The payload is taken as raw bytes, so broken JSON or broken UTF-8 can be wrapped as
// well. The third part is a fixed text not computed from the others, which is enough because the
// expiry check does not verify it.
QString tokenWithPayload(const QByteArray& payload) {
    const auto part = [](const QByteArray& bytes) {
        return QString::fromLatin1(
            bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"HS256","typ":"JWT"})") + "." + part(payload) + ".c2lnbmF0dXJl";
}

// In seconds, and equal to the exp written in the payloads below; change them together. The rows
// multiply it by 1000, as the check takes milliseconds.
constexpr qint64 kExp = 1760000000;

}  // namespace

class TestBackendUnits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A token that cannot be read counts as expired. Those rows use time 0, at which any positive
    // exp that was accepted would still lie ahead, so "expired" can only mean that the token was
    // rejected.
    void tokenExpiry_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<bool>("expired");
        const QString valid = tokenWithPayload(R"({"sub":"c","exp":1760000000})");
        // The limit itself still counts as valid: 1760000000000 ms is not expired, and one
        // millisecond more is.
        QTest::newRow("at the instant") << valid << kExp * 1000 << false;
        QTest::newRow("a millisecond later") << valid << kExp * 1000 + 1 << true;
        QTest::newRow("well before") << valid << kExp * 1000 - 60000 << false;
        QTest::newRow("two pieces") << QString("a.b") << qint64(0) << true;
        // The first three parts are valid, so only the number of parts can cause the rejection.
        QTest::newRow("four pieces") << valid + ".x" << qint64(0) << true;
        QTest::newRow("no exp") << tokenWithPayload(R"({"sub":"c"})") << qint64(0) << true;
        QTest::newRow("exp null") << tokenWithPayload(R"({"exp":null})") << qint64(0) << true;
        // The value equals a valid one, but exp must be written as a plain whole number: a decimal
        // point, an exponent or quotes make it unreadable.
        QTest::newRow("exp with a decimal point")
            << tokenWithPayload(R"({"exp":1760000000.0})") << qint64(0) << true;
        QTest::newRow("exp with an exponent") << tokenWithPayload(R"({"exp":1.76e9})") << qint64(0) << true;
        QTest::newRow("exp a text") << tokenWithPayload(R"({"exp":"1760000000"})") << qint64(0) << true;
        QTest::newRow("payload not json") << tokenWithPayload("not json") << qint64(0) << true;
        QTest::newRow("payload a list") << tokenWithPayload("[1]") << qint64(0) << true;
        // The sign @ is not in the base64url alphabet, so decoding must fail and not skip it.
        QTest::newRow("bad base64") << QString("a.@@@.c") << qint64(0) << true;
        QTest::newRow("bad utf-8") << tokenWithPayload("\xff\xfe") << qint64(0) << true;
        // The JSON is complete before the stray byte, which begins a two-byte character that never
        // ends. The payload is refused as a whole.
        QTest::newRow("utf-8 cut off at the end")
            << tokenWithPayload("{\"exp\":1760000000}\xd1") << qint64(0) << true;
        QTest::newRow("empty") << QString() << qint64(0) << true;
        // Only the payload's own "exp" says when it expires.
        QTest::newRow("exp of an inner object")
            << tokenWithPayload(R"({"inner":{"exp":99999999999},"exp":1})") << kExp * 1000 << true;
        // The reverse of the row above: taking the first "exp" in the text would find 1 and call
        // the token expired.
        QTest::newRow("inner exp before the own one")
            << tokenWithPayload(R"({"inner":{"exp":1},"exp":1760000000})") << kExp * 1000 << false;
    }
    void tokenExpiry() {
        QFETCH(QString, token);
        QFETCH(qint64, nowMs);
        QFETCH(bool, expired);
        QCOMPARE(isJWTTokenExpired(token, nowMs), expired);
    }

    // A call is sent again only when it was refused: an answer that arrived
    // while the token ran out (an issue made, a comment added) stays the
    // answer, or the work would be done twice.
    void retryOnlyAfterARefusal_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("retried");
        // Of these rows only a 401 that came from the server leads to a repeat.
        QTest::newRow("refused") << 401 << true << true;
        QTest::newRow("created") << 201 << true << false;
        QTest::newRow("answered") << 200 << true << false;
        QTest::newRow("forbidden") << 403 << true << false;
        QTest::newRow("service error") << 503 << true << false;
        // A 401 with sent false was made by the client because it had no token to send, so there
        // is nothing to repeat.
        QTest::newRow("never sent") << 401 << false << false;
    }
    void retryOnlyAfterARefusal() {
        QFETCH(int, status);
        QFETCH(bool, sent);
        QFETCH(bool, retried);
        int renewals = 0;
        // Long expired in every row, so the token never argues against a renewal; status and sent
        // alone decide.
        const QString expired = tokenWithPayload(R"({"sub":"c","exp":1})");
        // The handler gets a name for the token, a way to read it and a way to renew it. This
        // renewal only counts its calls and reports success.
        TokenHandler handler(TokenSource{
            QStringLiteral("App token"),
            [expired]() -> QCoro::Task<std::optional<QString>> { co_return expired; },
            [&renewals]() -> QCoro::Task<bool> {
                ++renewals;
                co_return true;
            }});
        HttpResponse response;
        response.status = status;
        response.sent = sent;
        // A POST that creates something, the kind of call where a needless repeat would do the
        // work twice.
        const HttpRequestInfo request{"POST", QUrl("https://api.example.com/rest/api/3/issue")};
        QCOMPARE(test::await(handler.shouldRetry(request, response)), retried);
        // Without a retry there must be no renewal either, as it would spend a refresh token for
        // nothing.
        QCOMPARE(renewals, retried ? 1 : 0);
    }

    // The two results are independent: older says whether the server has something newer,
    // majorMinor whether the first two parts differ. A mandatory update needs both.
    void updateComparison_data() {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("older");
        QTest::addColumn<bool>("majorMinor");
        QTest::newRow("patch") << "1.2.3"
                               << "1.2.4" << true << false;
        QTest::newRow("minor") << "1.2.3"
                               << "1.3.0" << true << true;
        QTest::newRow("major") << "1.2.3"
                               << "2.0.0" << true << true;
        // The first two parts differ, but the server is behind, so there is nothing to offer.
        QTest::newRow("server older") << "1.3.0"
                                      << "1.2.9" << false << true;
        // As text, "1.10.0" would sort before "1.9.0"; as numbers 10 is more than 9, so the update
        // is seen.
        QTest::newRow("numbers, not text") << "1.9.0"
                                           << "1.10.0" << true << true;
        QTest::newRow("never back to an older one") << "1.10.0"
                                                    << "1.9.0" << false << true;
        QTest::newRow("minor starting alike") << "1.2.3"
                                              << "1.25.0" << true << false;
        // This is the text versionFromAnswer() gives for an answer without a version; it must not
        // look like an update.
        QTest::newRow("no version") << "1.2.3"
                                    << "No version" << false << false;
        QTest::newRow("same") << "1.2.3"
                              << "1.2.3" << false << false;
        // The running version has no third part, and it still counts as older than one that ends
        // in 1.
        QTest::newRow("shorter server") << "1.2"
                                        << "1.2.1" << true << false;
    }
    void updateComparison() {
        QFETCH(QString, running);
        QFETCH(QString, server);
        QFETCH(bool, older);
        QFETCH(bool, majorMinor);
        QCOMPARE(UpdateChecker::isOlderVersion(running, server), older);
        // Mind the order of arguments: the server's version comes first here and second in
        // isOlderVersion().
        QCOMPARE(UpdateChecker::areMajorAndMinorDifferent(server, running), majorMinor);
        // Month and day are padded to two digits, so one day always gives the same key.
        QCOMPARE(UpdateChecker::dayMarkerKey(QDate(2026, 3, 7)), QString("last_update_check_2026-03-07"));
    }

    void mimeTypes_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        QTest::newRow("PNG in capitals") << "/a/Shot.PNG"
                                         << "image/png";
        QTest::newRow("jpeg") << "/a/p.jpeg"
                              << "image/jpeg";
        QTest::newRow("mov") << "/a/c.mov"
                             << "video/quicktime";
        QTest::newRow("no dot") << "/a/README"
                                << "application/octet-stream";
        // A suffix without a type of its own gets the same general type as a name without a
        // suffix.
        QTest::newRow("gz") << "/a/logs.tar.gz"
                            << "application/octet-stream";
        QTest::newRow("json") << "/a/state.json"
                              << "application/json";
    }
    // None of these files is created, so the type has to come from the name alone.
    void mimeTypes() {
        QFETCH(QString, path);
        QFETCH(QString, type);
        QCOMPARE(mimeTypeFor(path), type);
    }

    void ticketRequestBody() {
        CreateQuibbetTicketRequest request{"Crash", "Steps", QuibbetTicketPriority::blocker, "p1",
                                           std::nullopt};
        // Compared byte for byte, which fixes the order of the members and the compact form. The
        // status TO_DO is added by toJson(); the request does not set it.
        QCOMPARE(
            request.toJson(),
            QByteArray(
                R"({"title":"Crash","description":"Steps","priority":"BLOCKER","status":"TO_DO","projectId":"p1"})"));
        // An empty list is treated like no list: the member is left out and not sent as [].
        request.labels = QStringList{};
        QVERIFY(!request.toJson().contains("labels"));
        request.labels = QStringList{"ui"};
        QVERIFY(request.toJson().endsWith(R"(,"labels":["ui"]})"));
    }

    void credentialsNeverReachTheLog() {
        // The secrets sit at different depths, two in a nested object and the code in an object
        // within a list, so the masking has to go through the whole body.
        const QString logged = loggableBody(
            R"({"auth_data":{"appAccessToken":"eyJ.secret","appRefreshToken":"r-secret"},"data":[{"code":"123456","name":"ok"}]})");
        QVERIFY(!logged.contains("secret"));
        QVERIFY(!logged.contains("123456"));
        // Members that are not secret stay readable, or the log would be of no use.
        QVERIFY(logged.contains("\"name\":\"ok\""));
        // Text that is not JSON is logged unchanged.
        QCOMPARE(loggableBody("plain text"), QString("plain text"));
    }

    void answerRecords() {
        // Parses the text and reads the record in one step, so that a row can expect either a
        // field or an exception.
        const auto project = [](const char* text) {
            return QuibbetProject::fromJson(json::parseObject(text));
        };
        QCOMPARE(project(R"({"id":"1","name":"Web","createdAt":"2024-01-01"})").name, QString("Web"));
        QCOMPARE(project(R"({"id":"1","name":"Web","createdAt":"x","_count":{"tickets":null}})").id,
                 QString("1"));
        // createdAt is required, while _count may be absent, as the first project above shows.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, project(R"({"id":"1","name":"Web"})"));
        // A count may be null, but a number written as text is refused and not converted.
        QVERIFY_THROWS_EXCEPTION(
            JsonReadError, project(R"({"id":"1","name":"Web","createdAt":"x","_count":{"tickets":"3"}})"));
        // Both levels may be missing, data itself or the version inside it, with the same fixed
        // text as the result.
        QCOMPARE(versionFromAnswer(json::parseObject(R"({"data":{}})")), QString("No version"));
        QCOMPARE(versionFromAnswer(json::parseObject(R"({})")), QString("No version"));
        QCOMPARE(versionFromAnswer(json::parseObject(R"({"data":{"MacOS":"1.4.2"}})")), QString("1.4.2"));
        // All members but expires_in are present, so the exception must come from that one.
        QVERIFY_THROWS_EXCEPTION(
            JsonReadError,
            LoginData::fromJson(json::parseObject(
                R"({"access_token":"a","refresh_token":"r","token_type":"Bearer","scope":"s"})")));
    }

    // A number beyond what the member's type holds is refused, not turned
    // into whatever the conversion happens to give.
    void numbersOutOfRange_data() {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<bool>("read");
        QTest::newRow("1e300") << QByteArray("1e300") << false;
        QTest::newRow("-1e300") << QByteArray("-1e300") << false;
        // One more than the largest signed 64-bit number, 9223372036854775807, so it is the first
        // value above the range.
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << false;
        // The lowest value still fits, so a check that limits both sides to the same size would
        // wrongly refuse it.
        QTest::newRow("-2^63") << QByteArray("-9223372036854775808") << true;
        QTest::newRow("a day") << QByteArray("86400") << true;
    }
    void numbersOutOfRange() {
        QFETCH(QByteArray, number);
        QFETCH(bool, read);
        // The number is put into the text without quotes, exactly as the row spells it, so the
        // parser sees a JSON number.
        const QByteArray login =
            R"({"access_token":"a","refresh_token":"r","token_type":"Bearer","scope":"s","expires_in":)" +
            number + "}";
        const QByteArray project =
            R"({"id":"1","name":"Web","createdAt":"x","_count":{"tickets":)" + number + "}}";
        // The same number goes through two records, as both the login's lifetime and the project's
        // ticket count must keep to the range.
        if (read) {
            QCOMPARE(LoginData::fromJson(json::parseObject(login)).expiresIn, number.toLongLong());
            // The result is dropped; reading it without an exception is the whole check.
            QuibbetProject::fromJson(json::parseObject(project));
        } else {
            QVERIFY_THROWS_EXCEPTION(JsonReadError, LoginData::fromJson(json::parseObject(login)));
            QVERIFY_THROWS_EXCEPTION(JsonReadError, QuibbetProject::fromJson(json::parseObject(project)));
        }
    }
};

// As the class with Q_OBJECT is defined here and not in a header, its moc output is included
// below.
QUIBBET_TEST_MAIN(TestBackendUnits)
#include "tst_backend_units.moc"

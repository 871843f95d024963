/*
 * Fills the QTest tables for the sandbox's own backend API and for its handling of raw HTTP. The
 * first tables describe requests by method, path, headers and body, with the status each must get;
 * the last one gives the bytes to write to a connection and whether it ends closed. As values are
 * matched to columns by position, a new column means a new value in every row of its table.
 * {ticket} and {project} are literal here and have to be replaced with real ids before sending.
 */
#include "sandbox_cases.h"

#include <QTest>

namespace sandbox_test {

// Two credentials are checked, and the message tells which one failed: "Invalid API key" or
// "Unauthorized". The rows together fix the order, with the key first, then the token, then the
// content.
void addAuthRows() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("apiKey");
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QString projects = "/api/projects/";
    QTest::newRow("valid") << QByteArray("GET") << projects << QByteArray("test-key") << "valid" << 200 << "";
    QTest::newRow("lower-case scheme")
        << QByteArray("GET") << projects << QByteArray("test-key") << "lower" << 200 << "";
    QTest::newRow("no API key") << QByteArray("GET") << projects << QByteArray() << "valid" << 401
                                << "Invalid API key";
    // Same length as the right key and different in the last character, so a check of the length
    // or of a prefix would let it through.
    QTest::newRow("wrong API key") << QByteArray("GET") << projects << QByteArray("test-kez") << "valid"
                                   << 401 << "Invalid API key";
    QTest::newRow("no token") << QByteArray("GET") << projects << QByteArray("test-key") << "none" << 401
                              << "Unauthorized";
    QTest::newRow("expired") << QByteArray("GET") << projects << QByteArray("test-key") << "expired" << 401
                             << "Unauthorized";
    QTest::newRow("expiry extended") << QByteArray("GET") << projects << QByteArray("test-key") << "tampered"
                                     << 401 << "Unauthorized";
    QTest::newRow("alg none") << QByteArray("GET") << projects << QByteArray("test-key") << "unsigned" << 401
                              << "Unauthorized";
    QTest::newRow("garbage") << QByteArray("GET") << projects << QByteArray("test-key") << "garbage" << 401
                             << "Unauthorized";
    QTest::newRow("versions expired") << QByteArray("GET") << "/api/general/versions"
                                      << QByteArray("test-key") << "expired" << 401 << "Unauthorized";
    // Sent without a valid ticket body, yet 401 is expected: the token has to be checked before
    // the content.
    QTest::newRow("ticket before body checks") << QByteArray("POST") << "/api/tickets/create"
                                               << QByteArray("test-key") << "none" << 401 << "Unauthorized";
    QTest::newRow("delete expired") << QByteArray("DELETE") << "/api/customers/deleteAccount"
                                    << QByteArray("test-key") << "expired" << 401 << "Unauthorized";
    // Both the key and the token are absent. The expected message names the key, which shows that
    // it is checked first.
    QTest::newRow("search without key") << QByteArray("POST") << "/api/customers/v2/search" << QByteArray()
                                        << "none" << 401 << "Invalid API key";
    QTest::newRow("tempLogin wrong key") << QByteArray("POST") << "/api/auth/v2/tempLogin" << QByteArray("x")
                                         << "none" << 401 << "Invalid API key";
}

void addBadRequestRows() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    const QString create = "/api/customers/v2/createCustomer";
    const QString ticket = "/api/tickets/create";
    const QString upload = "/api/tickets/{ticket}/attachments";
    const QByteArray json = "application/json";
    auto row = [](const char* name, const QByteArray& method, const QString& path, const QByteArray& type,
                  const QByteArray& body, int status) {
        QTest::newRow(name) << method << path << type << body << status;
    };
    row("malformed JSON", "POST", create, json, R"({"email":)", 400);
    row("JSON list", "POST", create, json, "[]", 400);
    row("no email", "POST", create, json, R"({"metadata":{}})", 400);
    row("email a number", "POST", create, json, R"({"email":5})", 400);
    row("empty email", "POST", create, json, R"({"email":""})", 400);
    row("metadata a text", "POST", create, json, R"({"email":"m@x.y","metadata":"x"})", 400);
    // Needs a customer with this address to exist already, hence 409 and not 400.
    row("taken email", "POST", create, json, R"({"email":"known@example.com"})", 409);
    row("search unknown", "POST", "/api/customers/v2/search", json, R"({"email":"nobody@example.com"})", 404);
    // Differs from the known customer in the capital K alone, so the search must not ignore case.
    row("search is exact", "POST", "/api/customers/v2/search", json, R"({"email":"Known@example.com"})", 404);
    row("tempLogin unknown", "POST", "/api/auth/v2/tempLogin", json, R"({"email":"nobody@example.com"})",
        404);
    // The members a ticket needs besides its title, without braces. Rows put the title and a comma
    // in front, so that what they spoil is the one thing wrong.
    const QByteArray good = R"("priority":"LOW","status":"TO_DO","projectId":"{project}")";
    row("ticket without title", "POST", ticket, json, "{" + good + "}", 400);
    row("ticket title a list", "POST", ticket, json, R"({"title":["t"],)" + good + "}", 400);
    row("unknown priority", "POST", ticket, json,
        R"({"title":"t","priority":"URGENT","status":"TO_DO","projectId":"{project}"})", 400);
    row("status not TO_DO", "POST", ticket, json,
        R"({"title":"t","priority":"LOW","status":"DONE","projectId":"{project}"})", 400);
    row("labels a text", "POST", ticket, json, R"({"title":"t","labels":"ui",)" + good + "}", 400);
    row("label a number", "POST", ticket, json, R"({"title":"t","labels":[1],)" + good + "}", 400);
    row("description a number", "POST", ticket, json, R"({"title":"t","description":1,)" + good + "}", 400);
    row("unknown project", "POST", ticket, json,
        R"({"title":"t","priority":"LOW","status":"TO_DO","projectId":"prj_none"})", 400);
    row("upload as JSON", "POST", upload, json, "{}", 400);
    row("upload without files part", "POST", upload, "multipart/form-data; boundary=XX",
        "--XX\r\nContent-Disposition: form-data; name=\"other\"; filename=\"a.txt\"\r\n\r\nx\r\n--XX--\r\n",
        400);
    // The closing --XX-- is absent, so the part never ends. It has to be refused rather than
    // stored with the bytes that did arrive.
    row("upload cut short", "POST", upload, "multipart/form-data; boundary=XX",
        "--XX\r\nContent-Disposition: form-data; name=\"files\"; filename=\"a.txt\"\r\n\r\nx", 400);
    row("upload to unknown ticket", "POST", "/api/tickets/tkt_none/attachments",
        "multipart/form-data; boundary=XX",
        "--XX\r\nContent-Disposition: form-data; name=\"files\"; filename=\"a.txt\"\r\n\r\nx\r\n--XX--\r\n",
        404);
    // A known path with the wrong method gives 405, an unknown path 404. The missing slash in
    // /api/projects counts as unknown and is not redirected.
    row("wrong method", "GET", create, json, "", 405);
    row("unknown path", "GET", "/api/nothing", json, "", 404);
    row("projects without slash", "GET", "/api/projects", json, "", 404);
    row("unknown control path", "GET", "/__control/nothing", json, "", 404);
    row("injection without path", "POST", "/__control/inject", json, R"({"status":500})", 400);
    row("injection status a text", "POST", "/__control/inject", json, R"({"path":"/x","status":"500"})", 400);
    row("refresh malformed", "POST", "/api/auth/v2/refresh", json, "{", 400);
}

namespace {

// Encodes one chunk: the size in hexadecimal, an extension the server has to ignore, then the
// data. chunk("{}") gives 2;ext=1, a line break, {} and a line break.
QByteArray chunk(const QByteArray& data) {
    return QByteArray::number(data.size(), 16) + ";ext=1\r\n" + data + "\r\n";
}

}  // namespace

// The pieces are separate writes in order, and the statuses are the answers expected in order.
// Refused input ends with the connection closed, since the server can no longer tell where the
// next request would begin.
void addProtocolRows() {
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QList<int>>("statuses");  // 100 for an interim "100 Continue"
    QTest::addColumn<bool>("closed");
    auto row = [](const char* name, const QByteArrayList& pieces, const QList<int>& statuses, bool closed) {
        QTest::newRow(name) << pieces << statuses << closed;
    };
    // Stops after a header line, without the blank line that ends the head, so rows can add
    // headers of their own.
    const QByteArray create =
        "POST /api/customers/v2/createCustomer HTTP/1.1\r\nHost: s\r\nx-api-key: test-key\r\n";
    const QByteArray chunked = create + "Transfer-Encoding: chunked\r\n\r\n";
    row("malformed request line", {"GARBAGE\r\n\r\n"}, {400}, true);
    row("header without colon", {"GET /a HTTP/1.1\r\nBad Header\r\n\r\n"}, {400}, true);
    row("folded header", {"GET /a HTTP/1.1\r\nA: b\r\n c\r\n\r\n"}, {400}, true);
    row("HTTP/2.0", {"GET /a HTTP/2.0\r\n\r\n"}, {400}, true);
    row("negative Content-Length", {create + "Content-Length: -1\r\n\r\n"}, {400}, true);
    row("bad chunk size", {chunked + "zz\r\n"}, {400}, true);
    // Announces 2 bytes but sends 4: after "ab" a line break is due, and "cd" comes instead.
    row("chunk longer than announced", {chunked + "2\r\nabcd\r\n"}, {400}, true);
    // 64 MiB is 67108864 bytes, so this is one byte over. No body follows, which means the refusal
    // has to come from the header alone.
    row("announced body too large", {create + "Content-Length: 67108865\r\n\r\n"}, {413}, true);
    // 0x3ffffff is 67108863, within the limit by itself; with the 2 bytes already received it
    // makes 67108865. The sum over all chunks is what counts, and it is checked before the data
    // arrives.
    row("chunk too large", {chunked + chunk("{}") + "3ffffff\r\n"}, {413}, true);  // 2 + 0x3ffffff > 64 MiB
    row("head too large", {"GET /a HTTP/1.1\r\nA: " + QByteArray(70000, 'a') + "\r\n\r\n"}, {431}, true);
    // The JSON is split between two chunks and parses only once they are joined. The trailer after
    // the final 0 has to be read as well, or it would be taken for the start of the next request.
    row("chunked body",
        {chunked + chunk(R"({"email":)") + chunk(R"("chunked@x.y"})") + "0\r\nTrailer: x\r\n\r\n"}, {200},
        false);
    const QByteArray json = R"({"email":"continue@x.y"})";
    // The body is a piece of its own, because a client waits for the interim 100 before sending
    // it. The final 200 then answers the same request.
    row("expect 100-continue",
        {create + "Expect: 100-continue\r\nContent-Length: " + QByteArray::number(json.size()) + "\r\n\r\n",
         json},
        {100, 200}, false);
    // Both requests arrive in one write. The bytes left after the first must be kept, and the
    // answers must come in order: 404 for /a, then 405 for a GET on the search.
    row("pipelined",
        {"GET /a HTTP/1.1\r\nHost: s\r\n\r\nGET /api/customers/v2/search HTTP/1.1\r\nHost: s\r\n\r\n"},
        {404, 405}, false);
    row("connection close", {"GET /a HTTP/1.1\r\nHost: s\r\nConnection: close\r\n\r\n"}, {404}, true);
    // HTTP/1.0 closes after the answer by default, so no Connection header is needed. The Host
    // header is left out too, and the request still gets its normal 404.
    row("HTTP/1.0", {"GET /a HTTP/1.0\r\n\r\n"}, {404}, true);
}

}  // namespace sandbox_test

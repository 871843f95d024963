/*
 * Keeps customers, sign-in codes, refresh tokens, projects and tickets in one SQLite file, so they
 * survive a restart. open() must come first: it names the Qt connection, creates missing tables
 * and loads or makes the token secret. Each later method looks the connection up by that name and
 * runs prepared statements with bound values. Changes that belong together share a transaction.
 * Times are stored as ISO text in UTC, except a customer's creation time, which is in milliseconds
 * since 1970.
 */
#include "sandbox_store.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include "sandbox_context.h"
#include "sql_util.h"

namespace quibbet::sandbox {

using sql::listText;
using sql::prepare;
using sql::run;
using sql::textList;
using sql::Transaction;

namespace {

// Reads back what isoText() wrote. The trailing Z makes the result UTC; text that is no ISO date
// gives an invalid QDateTime.
QDateTime parseTime(const QString& text) {
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// Needs a query placed on a row whose columns are id, email and created in that order, as both
// customer lookups select them.
Customer readCustomer(const QSqlQuery& query) {
    return {query.value(0).toString(), query.value(1).toString(), query.value(2).toLongLong()};
}

}  // namespace

SandboxStore::~SandboxStore() {
    // An empty name means open() was never called, so there is no connection to remove.
    if (!m_connectionName.isEmpty()) {
        // The argument false keeps a connection that failed to open from being tried again. The
        // temporary handle is gone at the end of this statement, as removeDatabase() wants no
        // handle still in use.
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void SandboxStore::open(const QString& databasePath) {
    // The random name lets several stores live in one process without replacing each other's
    // connection. It is set before the open attempt, so the destructor also cleans up after a
    // failure.
    m_connectionName = QStringLiteral("sandbox-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(databasePath);
    if (!db.open()) {
        throw StoreError("Cannot open " + databasePath + ": " + db.lastError().text());
    }
    createSchema();
}

void SandboxStore::createSchema() {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName);
    const QStringList statements = {
        "PRAGMA foreign_keys = ON",
        "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS customers (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE,"
        " created INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS refresh_tokens (token TEXT PRIMARY KEY,"
        " customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,"
        " used INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS sign_in_codes (email TEXT PRIMARY KEY, code TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS projects (id TEXT PRIMARY KEY, name TEXT NOT NULL, created_at TEXT NOT "
        "NULL)",
        "CREATE TABLE IF NOT EXISTS tickets (id TEXT PRIMARY KEY, project_id TEXT NOT NULL REFERENCES "
        "projects(id),"
        " title TEXT NOT NULL, description TEXT, priority TEXT NOT NULL, status TEXT NOT NULL,"
        " labels TEXT NOT NULL, attachments TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT "
        "NULL)",
    };
    // Runs on every start. The foreign_keys setting belongs to the connection, not the file, so it
    // is needed each time; IF NOT EXISTS leaves existing tables and their rows as they are.
    for (const QString& sql : statements) {
        QSqlQuery query = prepare(db, sql);
        run(query);
    }

    // The stored secret doubles as the mark of a prepared folder: if it is there, nothing is
    // seeded.
    QSqlQuery secret = prepare(db, "SELECT value FROM settings WHERE key = 'jwt_secret'");
    run(secret);
    if (secret.next()) {
        // Kept as hex text in the table: 32 bytes are 64 characters.
        m_jwtSecret = QByteArray::fromHex(secret.value(0).toString().toLatin1());
        return;  // an existing folder: the example projects are there already
    }
    // Ends the read before the transaction below starts on the same connection.
    secret.finish();

    // First start in this folder: a fresh secret, so tokens of other sandboxes fail here.
    QByteArray bytes(32, Qt::Uninitialized);
    // fillRange() counts in 32-bit numbers: 32 bytes are 8 of them.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    m_jwtSecret = bytes;
    // Secret and projects are committed together. With the secret alone on disk, the next start
    // would take the folder as ready and not add the projects.
    Transaction transaction(db);
    QSqlQuery insertSecret = prepare(db, "INSERT INTO settings (key, value) VALUES ('jwt_secret', ?)");
    insertSecret.addBindValue(QString::fromLatin1(bytes.toHex()));
    run(insertSecret);
    const QString now = isoText(QDateTime::currentDateTimeUtc());
    for (const char* name : {"Web app", "Mobile app"}) {
        QSqlQuery project = prepare(db, "INSERT INTO projects (id, name, created_at) VALUES (?, ?, ?)");
        project.addBindValue(QString("prj_" + randomText(20, kAlphanumeric)));
        project.addBindValue(QString::fromUtf8(name));
        project.addBindValue(now);
        run(project);
    }
    transaction.commit();
}

// The comparison is exact: SQLite tells upper from lower case here, so the same address in two
// spellings can belong to two customers.
std::optional<Customer> SandboxStore::customerByEmail(const QString& email) {
    QSqlQuery query = prepare(QSqlDatabase::database(m_connectionName),
                              "SELECT id, email, created FROM customers WHERE email = ?");
    query.addBindValue(email);
    run(query);
    return query.next() ? std::optional(readCustomer(query)) : std::nullopt;
}

std::optional<Customer> SandboxStore::customerById(const QString& id) {
    QSqlQuery query = prepare(QSqlDatabase::database(m_connectionName),
                              "SELECT id, email, created FROM customers WHERE id = ?");
    query.addBindValue(id);
    run(query);
    return query.next() ? std::optional(readCustomer(query)) : std::nullopt;
}

// Gives nothing when the address is taken, and the existing customer is left unchanged.
std::optional<Customer> SandboxStore::createCustomer(const QString& email) {
    const Customer customer{"cus_" + randomText(24, kAlphanumeric), email,
                            QDateTime::currentMSecsSinceEpoch()};
    // OR IGNORE plus the row count tells a taken address from a failure.
    QSqlQuery query = prepare(QSqlDatabase::database(m_connectionName),
                              "INSERT OR IGNORE INTO customers (id, email, created) VALUES (?, ?, ?)");
    query.addBindValue(customer.id);
    query.addBindValue(customer.email);
    query.addBindValue(customer.createdMs);
    run(query);
    return query.numRowsAffected() == 1 ? std::optional(customer) : std::nullopt;
}

// Removes the customer together with their tokens and code, in one transaction. Projects and
// tickets have no link to a customer and stay.
void SandboxStore::deleteCustomer(const Customer& customer) {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName);
    Transaction transaction(db);
    QSqlQuery tokens = prepare(db, "DELETE FROM refresh_tokens WHERE customer_id = ?");
    tokens.addBindValue(customer.id);
    run(tokens);
    // Codes are keyed by address, with no foreign key, so no cascade would reach them. Left
    // behind, the old code could still be read for a new customer with the same address.
    QSqlQuery codes = prepare(db, "DELETE FROM sign_in_codes WHERE email = ?");
    codes.addBindValue(customer.email);
    run(codes);
    QSqlQuery row = prepare(db, "DELETE FROM customers WHERE id = ?");
    row.addBindValue(customer.id);
    run(row);
    transaction.commit();
}

// One row per address: a new code replaces the earlier one. The table has no link to customers, so
// a code can be saved for an address that has no customer yet.
void SandboxStore::saveSignInCode(const QString& email, const QString& code) {
    QSqlQuery query = prepare(QSqlDatabase::database(m_connectionName),
                              "INSERT OR REPLACE INTO sign_in_codes (email, code) VALUES (?, ?)");
    query.addBindValue(email);
    query.addBindValue(code);
    run(query);
}

// Only reads: the code stays until it is replaced or the customer is deleted.
std::optional<QString> SandboxStore::lastSignInCode(const QString& email) {
    QSqlQuery query =
        prepare(QSqlDatabase::database(m_connectionName), "SELECT code FROM sign_in_codes WHERE email = ?");
    query.addBindValue(email);
    run(query);
    return query.next() ? std::optional(query.value(0).toString()) : std::nullopt;
}

// The token starts unused through the column default. It must be new, being the primary key, and
// customerId must exist, as the foreign key is enforced.
void SandboxStore::addRefreshToken(const QString& token, const QString& customerId) {
    QSqlQuery query = prepare(QSqlDatabase::database(m_connectionName),
                              "INSERT INTO refresh_tokens (token, customer_id) VALUES (?, ?)");
    query.addBindValue(token);
    query.addBindValue(customerId);
    run(query);
}

// Marks the token as used and gives its customer id. Unknown and already used tokens both give
// nothing, so the caller can't tell them apart.
std::optional<QString> SandboxStore::useRefreshToken(const QString& token) {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName);
    // The guarded update is what makes a token single-use.
    QSqlQuery use = prepare(db, "UPDATE refresh_tokens SET used = 1 WHERE token = ? AND used = 0");
    use.addBindValue(token);
    run(use);
    // For a fresh token the update changes 1 row. A second try finds used = 1, changes 0 rows and
    // ends here.
    if (use.numRowsAffected() != 1) {
        return std::nullopt;
    }
    // The row is kept after use, so the owner can still be read.
    QSqlQuery owner = prepare(db, "SELECT customer_id FROM refresh_tokens WHERE token = ?");
    owner.addBindValue(token);
    run(owner);
    return owner.next() ? std::optional(owner.value(0).toString()) : std::nullopt;
}

QList<Project> SandboxStore::projects() {
    // Ordering by rowid gives the order of insertion; created_at would not settle it, since the
    // two example projects share one time. The subquery counts 0 for a project without tickets,
    // where a plain join would leave the project out.
    QSqlQuery query = prepare(QSqlDatabase::database(m_connectionName),
                              "SELECT p.id, p.name, p.created_at,"
                              " (SELECT COUNT(*) FROM tickets t WHERE t.project_id = p.id)"
                              " FROM projects p ORDER BY p.rowid");
    run(query);
    QList<Project> projects;
    while (query.next()) {
        projects.append({query.value(0).toString(), query.value(1).toString(),
                         parseTime(query.value(2).toString()), query.value(3).toLongLong()});
    }
    return projects;
}

bool SandboxStore::projectExists(const QString& id) {
    QSqlQuery query =
        prepare(QSqlDatabase::database(m_connectionName), "SELECT 1 FROM projects WHERE id = ?");
    query.addBindValue(id);
    run(query);
    return query.next();
}

// The caller supplies the id and both times. The project must exist, as the foreign key is
// enforced.
void SandboxStore::addTicket(const Ticket& ticket) {
    QSqlQuery query =
        prepare(QSqlDatabase::database(m_connectionName),
                "INSERT INTO tickets (id, project_id, title, description, priority, status, labels,"
                " attachments, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Values are bound by position, so these calls must follow the column list above.
    query.addBindValue(ticket.id);
    query.addBindValue(ticket.projectId);
    query.addBindValue(ticket.title);
    // A typed null QVariant stores SQL NULL, which ticket() reads back as no description rather
    // than as empty text.
    query.addBindValue(ticket.description ? QVariant(*ticket.description)
                                          : QVariant(QMetaType::fromType<QString>()));
    query.addBindValue(ticket.priority);
    query.addBindValue(ticket.status);
    // Each list goes into a single text column; ticket() turns it back with textList().
    query.addBindValue(listText(ticket.labels));
    query.addBindValue(listText(ticket.attachments));
    query.addBindValue(isoText(ticket.createdAt));
    query.addBindValue(isoText(ticket.updatedAt));
    run(query);
}

std::optional<Ticket> SandboxStore::ticket(const QString& id) {
    QSqlQuery query =
        prepare(QSqlDatabase::database(m_connectionName),
                "SELECT id, project_id, title, description, priority, status, labels, attachments,"
                " created_at, updated_at FROM tickets WHERE id = ?");
    query.addBindValue(id);
    run(query);
    if (!query.next()) {
        return std::nullopt;
    }
    Ticket ticket;
    // The indexes follow the SELECT list above, so a column added in the middle shifts the later
    // ones.
    ticket.id = query.value(0).toString();
    ticket.projectId = query.value(1).toString();
    ticket.title = query.value(2).toString();
    // toString() would turn NULL into an empty string, so the null check keeps the optional unset.
    if (!query.isNull(3)) {
        ticket.description = query.value(3).toString();
    }
    ticket.priority = query.value(4).toString();
    ticket.status = query.value(5).toString();
    ticket.labels = textList(query.value(6).toString());
    ticket.attachments = textList(query.value(7).toString());
    ticket.createdAt = parseTime(query.value(8).toString());
    ticket.updatedAt = parseTime(query.value(9).toString());
    return ticket;
}

// Replaces the whole list rather than adding to it, so a caller who wants to add one entry must
// pass the old ones too. An unknown ticket id matches no row, and the method returns nothing that
// would tell.
void SandboxStore::setAttachments(const QString& ticketId, const QStringList& attachments,
                                  const QDateTime& updatedAt) {
    QSqlQuery query = prepare(QSqlDatabase::database(m_connectionName),
                              "UPDATE tickets SET attachments = ?, updated_at = ? WHERE id = ?");
    query.addBindValue(listText(attachments));
    query.addBindValue(isoText(updatedAt));
    query.addBindValue(ticketId);
    run(query);
}

}  // namespace quibbet::sandbox

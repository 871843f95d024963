/*
 * Turns failed Qt SQL calls into StoreError with the driver's text. exec() chains prepare(),
 * binding and run(), returning the query ready for next(). Transaction groups such calls on one
 * connection, while two helpers convert string lists to JSON and back.
 */
#include "sql_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QVariant>

#include "sandbox_store.h"

namespace quibbet::sandbox::sql {

QSqlQuery prepare(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (!query.prepare(sql)) {
        throw StoreError("Cannot prepare \"" + sql + "\": " + query.lastError().text());
    }
    return query;
}

void run(QSqlQuery& query) {
    if (!query.exec()) {
        throw StoreError("Database error: " + query.lastError().text());
    }
}

QSqlQuery exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery query = prepare(db, sql);
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    run(query);
    return query;
}

QString listText(const QStringList& list) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

QStringList textList(const QString& text) {
    QStringList list;
    // Text that is not a JSON array gives an empty list; a non-string element becomes an empty
    // string.
    for (const QJsonValue& value : QJsonDocument::fromJson(text.toUtf8()).array()) {
        list << value.toString();
    }
    return list;
}

Transaction::Transaction(QSqlDatabase db) : m_db(std::move(db)) {
    // Throwing here skips the destructor, so a transaction that never began is not rolled back.
    if (!m_db.transaction()) {
        throw StoreError("Cannot begin a transaction: " + m_db.lastError().text());
    }
}

Transaction::~Transaction() {
    if (!m_committed) {
        m_db.rollback();
    }
}

void Transaction::commit() {
    if (!m_db.commit()) {
        throw StoreError("Cannot commit: " + m_db.lastError().text());
    }
    // Set only after success, so the destructor still rolls back a failed commit.
    m_committed = true;
}

}  // namespace quibbet::sandbox::sql

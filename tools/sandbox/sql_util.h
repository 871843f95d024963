#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

namespace quibbet::sandbox::sql {

// A prepared statement; StoreError when the SQL is wrong.
QSqlQuery prepare(const QSqlDatabase& db, const QString& sql);
// Runs a prepared statement; StoreError when it fails.
void run(QSqlQuery& query);
// prepare() with the values bound in order, then run().
QSqlQuery exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});

// A list of texts kept in one column as a JSON array.
QString listText(const QStringList& list);
QStringList textList(const QString& text);

// Rolls back unless committed, so a failed statement leaves no open transaction.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    QSqlDatabase m_db;
    bool m_committed = false;
};

}  // namespace quibbet::sandbox::sql

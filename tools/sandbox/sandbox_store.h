#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace quibbet::sandbox {

// A database statement failed; the request that caused it gets a 500.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct Customer {
    QString id;
    QString email;
    qint64 createdMs = 0;
};

struct Project {
    QString id;
    QString name;
    QDateTime createdAt;
    qint64 ticketCount = 0;
};

struct Ticket {
    QString id;
    QString projectId;
    QString title;
    std::optional<QString> description;
    QString priority;
    QString status;
    QStringList labels;
    QStringList attachments;
    QDateTime createdAt;
    QDateTime updatedAt;
};

// All the sandbox's lasting state, in DIR/sandbox.sqlite. Every method throws
// StoreError when the database fails.
class SandboxStore {
public:
    SandboxStore() = default;
    ~SandboxStore();
    SandboxStore(const SandboxStore&) = delete;
    SandboxStore& operator=(const SandboxStore&) = delete;

    // Creates the schema, the token signing secret and the two example
    // projects the first time a folder is used.
    void open(const QString& databasePath);

    QByteArray jwtSecret() const { return m_jwtSecret; }
    // The open connection, for the other stores that keep their tables in the same file.
    QSqlDatabase database() const { return QSqlDatabase::database(m_connectionName); }

    std::optional<Customer> customerByEmail(const QString& email);
    std::optional<Customer> customerById(const QString& id);
    // Nothing when the e-mail address is taken.
    std::optional<Customer> createCustomer(const QString& email);
    // With its refresh tokens and sign-in codes.
    void deleteCustomer(const Customer& customer);

    void saveSignInCode(const QString& email, const QString& code);
    std::optional<QString> lastSignInCode(const QString& email);

    void addRefreshToken(const QString& token, const QString& customerId);
    // Marks an unused token used and gives its customer; nothing for a used or
    // unknown token.
    std::optional<QString> useRefreshToken(const QString& token);

    QList<Project> projects();
    bool projectExists(const QString& id);

    void addTicket(const Ticket& ticket);
    std::optional<Ticket> ticket(const QString& id);
    void setAttachments(const QString& ticketId, const QStringList& attachments, const QDateTime& updatedAt);

private:
    void createSchema();

    QString m_connectionName;
    QByteArray m_jwtSecret;
};

}  // namespace quibbet::sandbox

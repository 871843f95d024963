/*
 * Lets tests wait for, or look at, the point where the app's pending work has been handled. The
 * two waiting functions queue work of their own behind what is pending and return when it has run.
 * The request helpers watch the app's shared network manager instead, so they see its traffic
 * without taking part in it.
 */
#include "settling.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include "await.h"
#include "backend/http_client.h"
#include "persistence/keychain_store.h"

namespace quibbet::test {

void processQueuedEvents() {
    QEventLoop loop;
    // Queued, so quit() is delivered inside exec(); called directly it would come before the loop
    // runs and have no effect.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    loop.exec();
}

void finishStartedKeychainJobs() {
    // A key nobody else reads: a read of a key already under way would share
    // that read instead of queueing behind the others.
    try {
        await(KeychainStore::read(QStringLiteral("test.after-the-jobs-before")));
    } catch (const std::exception& error) {
        // A timeout thrown by await() ends up here too and becomes a test failure.
        QTest::qFail(qPrintable(QStringLiteral("The credential store did not answer: ") +
                                QString::fromUtf8(error.what())),
                     __FILE__, __LINE__);
    }
}

int requestsUnderWay(const QString& path) {
    int count = 0;
    for (const QNetworkReply* reply : HttpClient::network().findChildren<QNetworkReply*>()) {
        // Compares the path alone, so requests that differ only in their query count together.
        if (reply->isRunning() && reply->url().path() == path) {
            ++count;
        }
    }
    return count;
}

AnswerWatch::AnswerWatch(QString path) : m_path(std::move(path)) {
    // The watch sees only replies that finish after it is made, so create it before the answer can
    // arrive.
    m_connection = QObject::connect(&HttpClient::network(), &QNetworkAccessManager::finished,
                                    [this](QNetworkReply* reply) {
                                        if (reply->url().path() == m_path) {
                                            m_answered.append(reply);
                                        }
                                    });
}

AnswerWatch::~AnswerWatch() {
    // The lambda holds `this`, and the network manager can outlive the watch.
    QObject::disconnect(m_connection);
}

bool AnswerWatch::taken() const {
    // The QPointer turns null when its reply is destroyed. Only the first answer is looked at;
    // later ones do not change the result.
    return !m_answered.isEmpty() && m_answered.first().isNull();
}

}  // namespace quibbet::test

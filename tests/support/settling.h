#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

class QNetworkReply;

namespace quibbet::test {

// Ways to show that something did not happen without sleeping: each waits
// for a later event that the unwanted one would have come before.

// Returns once the event loop has delivered every event posted before the
// call: posted events arrive in order, so a queued call made now comes after
// all of them. What those events post in turn comes later still.
void processQueuedEvents();

// Returns once the credential store has finished every job started before
// the call, and the code that awaited them has gone on to its next wait:
// QtKeychain runs its jobs one at a time, so a read started now ends last.
void finishStartedKeychainJobs();

// The app's requests to `path` that are not answered yet. The request layer's
// replies are children of the process's one network access manager.
int requestsUnderWay(const QString& path);

// Notes when the app has taken in an answer to a request to `path`. The
// request layer lets go of a reply only after it has read it, and by then the
// code that awaited the answer has gone on to its next wait.
class AnswerWatch {
public:
    explicit AnswerWatch(QString path);
    ~AnswerWatch();
    AnswerWatch(const AnswerWatch&) = delete;
    AnswerWatch& operator=(const AnswerWatch&) = delete;

    // True once an answer to `path` has arrived and its reply is gone.
    bool taken() const;

private:
    QString m_path;
    QList<QPointer<QNetworkReply>> m_answered;
    QMetaObject::Connection m_connection;
};

}  // namespace quibbet::test

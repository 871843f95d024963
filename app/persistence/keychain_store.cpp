#include "keychain_store.h"

#include <qt6keychain/keychain.h>

#include <coroutine>
#include <memory>

namespace quibbet {
namespace {

// Jobs go with deleteLater: a job may still be inside its own finished()
// emission when the awaiting coroutine ends.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};
template <typename Job>
using JobPtr = std::unique_ptr<Job, LaterDeleter>;

template <typename Job>
JobPtr<Job> makeJob(const QString& key) {
    JobPtr<Job> job(new Job(QString::fromLatin1(KeychainStore::kServiceName)));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts a job and waits for it. QtKeychain may report some failures from
// inside start(), so the awaiter listens before starting. The state lives on
// the heap because GCC 12 may copy an awaiter between await_ready and
// await_suspend.
class JobRun {
public:
    explicit JobRun(QKeychain::Job* job) : m_job(job), m_state(std::make_shared<State>()) {
        QObject::connect(job, &QKeychain::Job::finished, job, [state = m_state] {
            state->done = true;
            if (state->waiting) {
                std::exchange(state->waiting, {}).resume();
            }
        });
    }
    bool await_ready() {
        m_job->start();
        return m_state->done;
    }
    void await_suspend(std::coroutine_handle<> waiting) { m_state->waiting = waiting; }
    void await_resume() const {}

private:
    struct State {
        bool done = false;
        std::coroutine_handle<> waiting;
    };
    QKeychain::Job* m_job;
    std::shared_ptr<State> m_state;
};

QString describe(const QKeychain::Job* job) {
    return QStringLiteral("keychain error %1: %2")
        .arg(static_cast<int>(job->error()))
        .arg(job->errorString());
}

}  // namespace

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(key);
    JobRun run(job.get());
    co_await run;
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        throw KeychainError(describe(job.get()));
    }
    std::optional<QString> value = job->textData();
    co_return value;
}

QCoro::Task<void> KeychainStore::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    JobRun run(job.get());
    co_await run;
    if (job->error() != QKeychain::NoError) {
        throw KeychainError(describe(job.get()));
    }
}

QCoro::Task<void> KeychainStore::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(key);
    JobRun run(job.get());
    co_await run;
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw KeychainError(describe(job.get()));
    }
}

}  // namespace quibbet

#include "keychain_store.h"

#include <qt6keychain/keychain.h>

#include <QHash>
#include <coroutine>
#include <memory>
#include <vector>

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

// One read of a key that several callers wait for. QtKeychain runs its jobs
// one after another, each a round trip to the credential store, so twenty
// Jira requests started together would otherwise queue twenty reads of the
// same token before the last request could leave.
struct SharedRead {
    JobPtr<QKeychain::ReadPasswordJob> job;
    bool done = false;
    std::vector<std::coroutine_handle<>> waiting;
};

// Reads started and not finished yet, by key. A write or removal drops the
// key's entry, so a read asked for after it never gets the older value.
QHash<QString, std::shared_ptr<SharedRead>>& readsUnderWay() {
    static QHash<QString, std::shared_ptr<SharedRead>> reads;
    return reads;
}

std::shared_ptr<SharedRead> shareRead(const QString& key) {
    QHash<QString, std::shared_ptr<SharedRead>>& underWay = readsUnderWay();
    if (const auto found = underWay.constFind(key); found != underWay.cend()) {
        return *found;
    }
    auto read = std::make_shared<SharedRead>();
    read->job = makeJob<QKeychain::ReadPasswordJob>(key);
    underWay.insert(key, read);
    QObject::connect(read->job.get(), &QKeychain::Job::finished, read->job.get(),
                     [weak = std::weak_ptr<SharedRead>(read), key] {
                         const std::shared_ptr<SharedRead> finished = weak.lock();
                         if (!finished) {
                             return;
                         }
                         QHash<QString, std::shared_ptr<SharedRead>>& reads = readsUnderWay();
                         if (reads.value(key) == finished) {
                             reads.remove(key);
                         }
                         finished->done = true;
                         for (std::coroutine_handle<> waiting : std::exchange(finished->waiting, {})) {
                             waiting.resume();
                         }
                     });
    read->job->start();
    return read;
}

class SharedReadWait {
public:
    explicit SharedReadWait(std::shared_ptr<SharedRead> read) : m_read(std::move(read)) {}
    bool await_ready() const { return m_read->done; }
    void await_suspend(std::coroutine_handle<> waiting) { m_read->waiting.push_back(waiting); }
    void await_resume() const {}

private:
    std::shared_ptr<SharedRead> m_read;
};

QString describe(const QKeychain::Job* job) {
    return QStringLiteral("keychain error %1: %2")
        .arg(static_cast<int>(job->error()))
        .arg(job->errorString());
}

}  // namespace

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key) {
    const std::shared_ptr<SharedRead> read = shareRead(key);
    co_await SharedReadWait(read);
    const QKeychain::ReadPasswordJob* job = read->job.get();
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        throw KeychainError(describe(job));
    }
    std::optional<QString> value = job->textData();
    co_return value;
}

QCoro::Task<void> KeychainStore::write(QString key, QString value) {
    readsUnderWay().remove(key);
    auto job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    JobRun run(job.get());
    co_await run;
    if (job->error() != QKeychain::NoError) {
        throw KeychainError(describe(job.get()));
    }
}

QCoro::Task<void> KeychainStore::remove(QString key) {
    readsUnderWay().remove(key);
    auto job = makeJob<QKeychain::DeletePasswordJob>(key);
    JobRun run(job.get());
    co_await run;
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw KeychainError(describe(job.get()));
    }
}

}  // namespace quibbet

#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace vantrel {

// A thread of its own that runs jobs one at a time, in the order they were
// posted, from any thread. A job's result comes back on the caller's thread
// through post(job, context, then), or through the future that post(job)
// answers. A job that throws fails its future with the exception (onFailed
// sees it), and the next job runs as usual.
class Worker {
  public:
    explicit Worker(const QString& name);
    // Runs every job posted before, in order, then ends the thread: a job may
    // carry what its owner handed over for good (a load to write down). Their
    // results reach only continuations whose context is still there. Never
    // called from one of the worker's own jobs.
    ~Worker();

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Queues `job` behind the jobs posted before. The job is destroyed on the
    // worker's thread once it has run, so what it captures is freed there.
    // (`future.then(context, ...)` on the answer runs at once, within the
    // call, when the job has already finished: post(job, context, then) never
    // does.)
    template <typename Job> QFuture<std::invoke_result_t<Job&>> post(Job job);
    // The same, and `then` is handed the job's result on the thread of
    // `context`, always after this call has returned, from any thread; not
    // for a job that threw. `context` must live until the result is handed
    // over, as the worker's owner does: Qt drops a result for a context
    // gone only in release builds, and asserts in others.
    template <typename Job, typename Then> auto post(Job job, QObject* context, Then then) {
        auto promise = std::make_shared<QPromise<std::invoke_result_t<Job&>>>();
        // Attached before the job can finish: `then` is a queued call from the
        // worker's thread.
        auto continued = promise->future().then(context, std::move(then));
        enqueue(std::move(promise), std::move(job));
        return continued;
    }

  private:
    template <typename Value, typename Job>
    void enqueue(std::shared_ptr<QPromise<Value>> promise, Job job);

    QThread thread_;
    QObject* context_; // lives in thread_; the jobs are its queued calls
};

template <typename Job> QFuture<std::invoke_result_t<Job&>> Worker::post(Job job) {
    auto promise = std::make_shared<QPromise<std::invoke_result_t<Job&>>>();
    QFuture<std::invoke_result_t<Job&>> future = promise->future();
    enqueue(std::move(promise), std::move(job));
    return future;
}

template <typename Value, typename Job>
void Worker::enqueue(std::shared_ptr<QPromise<Value>> promise, Job job) {
    // Started while queued: a wait for its result waits for the job to run,
    // where a future that is not started yet is taken as done.
    promise->start();
    // Shared: a queued call's functor is copied, and neither may be.
    auto shared = std::make_shared<Job>(std::move(job));
    QMetaObject::invokeMethod(
        context_,
        [promise = std::move(promise), shared = std::move(shared)]() mutable {
            try {
                if constexpr (std::is_void_v<Value>)
                    (*shared)();
                else
                    promise->addResult((*shared)());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            shared.reset();
            promise->finish();
        },
        Qt::QueuedConnection);
}

} // namespace vantrel

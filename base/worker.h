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
// posted. post() may be called from any thread; its future gives the job's
// result back on the caller's thread through `future.then(context, ...)`,
// which runs where `context` lives and never once `context` is gone. A job
// that throws fails its future with the exception (onFailed sees it), and the
// next job runs as usual.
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
    template <typename Job> QFuture<std::invoke_result_t<Job&>> post(Job job);

  private:
    QThread thread_;
    QObject* context_; // lives in thread_; the jobs are its queued calls
};

template <typename Job> QFuture<std::invoke_result_t<Job&>> Worker::post(Job job) {
    using Value = std::invoke_result_t<Job&>;
    // Shared: a queued call's functor is copied, and neither may be.
    auto promise = std::make_shared<QPromise<Value>>();
    auto shared = std::make_shared<Job>(std::move(job));
    QFuture<Value> future = promise->future();
    QMetaObject::invokeMethod(
        context_,
        [promise, shared = std::move(shared)]() mutable {
            promise->start();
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
    return future;
}

} // namespace vantrel

#include "base/worker.h"

namespace vantrel {

Worker::Worker(const QString& name) : context_(new QObject) {
    thread_.setObjectName(name);
    context_->moveToThread(&thread_);
    thread_.start();
}

Worker::~Worker() {
    // Queued behind every job posted so far, so those run first.
    QMetaObject::invokeMethod(
        context_, [this] { thread_.quit(); }, Qt::QueuedConnection);
    thread_.wait();
    // Jobs posted after the quit (by a job) never run: their futures end
    // canceled as the queued calls go with the context.
    delete context_;
}

} // namespace vantrel

// The background jobs: one thread per worker, cancellation at every stage, and delivery to the
// owning thread.
#include "db/job.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace db {

namespace {

// The calling thread at the lowest priority, set before it is first woken. Lowered only once
// its job runs, it would have been woken at the usual priority and run out a whole time slice
// (some 3 ms) before the thread that woke it, the window's, where both share a processor. The
// batch class keeps a thread from taking the processor as it wakes; nice 19 keeps its share of a
// busy processor small. Not the idle class: on a desk whose processors other programs keep busy,
// a read that never ran would hold the database open for ever. Where the system refuses either,
// the thread runs as it is.
void LowestPriority() noexcept {
    const sched_param none{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}

}  // namespace

TJobStage TJob::Stage() const {
    std::lock_guard lock(mutex_);
    return stage_;
}

void TJob::Cancel() noexcept {
    std::lock_guard lock(mutex_);
    if (stage_ == TJobStage::Delivered || stage_ == TJobStage::Failed) return;
    cancelled_ = true;
    stage_ = TJobStage::Cancelled;
    if (canceller_) canceller_();
    changed_.notify_all();
}

bool TJob::Cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool TJob::InStatement() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(canceller_);
}

void TJob::AwaitThread() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return threadDone_; });
}

bool TJob::Pause(std::chrono::milliseconds pause) const {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, pause, [this] { return cancelled_; });
}

void TJob::SetCanceller(std::function<void()> cancel) {
    std::lock_guard lock(mutex_);
    canceller_ = std::move(cancel);
    // Cancelled just before the statement started: it stops at once.
    if (cancelled_ && canceller_) canceller_();
}

void TJob::ClearCanceller() {
    std::lock_guard lock(mutex_);
    canceller_ = nullptr;
}

TWorker::TWorker(TPost post, TWorkerPriority priority)
    : post_(std::move(post)), thread_([this, priority] { Run(priority); }) {}

TWorker::~TWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (Queued& q : queue_) q.job->Cancel();
        queue_.clear();
        if (current_) current_->Cancel();
    }
    wake_.notify_all();
    thread_.join();
}

std::shared_ptr<TJob> TWorker::Start(Work work, Failed failed) {
    auto job = std::make_shared<TJob>();
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({job, std::move(work), std::move(failed)});
    }
    wake_.notify_all();
    return job;
}

void TWorker::Run(TWorkerPriority priority) {
    if (priority == TWorkerPriority::Lowest) LowestPriority();
    for (;;) {
        Queued next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            next = std::move(queue_.front());
            queue_.pop_front();
            current_ = next.job;
        }
        TJob& job = *next.job;
        bool run = false;
        {
            std::lock_guard lock(job.mutex_);
            if (!job.cancelled_) {
                job.stage_ = TJobStage::Running;
                run = true;
            }
        }
        std::function<void()> deliver;
        TJobStage stage = TJobStage::Finished;
        if (run) {
            try {
                deliver = next.work(job);
            } catch (...) {
                stage = TJobStage::Failed;
                if (next.failed) deliver = [failed = next.failed, e = std::current_exception()] { failed(e); };
            }
            job.ClearCanceller();
        }
        if (run) Deliver(next.job, std::move(deliver), stage);
        {
            std::lock_guard lock(job.mutex_);
            job.threadDone_ = true;
            job.changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        current_.reset();
    }
}

void TWorker::Deliver(const std::shared_ptr<TJob>& job, std::function<void()> deliver, TJobStage stage) {
    {
        std::lock_guard lock(job->mutex_);
        if (job->cancelled_) return;
        job->stage_ = TJobStage::Finished;
    }
    // Checked again on the owning thread, where a Cancel may have come meanwhile.
    post_([job, deliver = std::move(deliver), stage] {
        {
            std::lock_guard lock(job->mutex_);
            if (job->cancelled_) return;
            job->stage_ = stage == TJobStage::Failed ? TJobStage::Failed : TJobStage::Delivered;
            job->changed_.notify_all();
        }
        if (deliver) deliver();
    });
}

void TJobGroup::Add(const std::shared_ptr<TJob>& job) {
    std::lock_guard lock(mutex_);
    // The jobs gone meanwhile make room first.
    std::erase_if(jobs_, [](const std::weak_ptr<TJob>& j) { return j.expired(); });
    jobs_.push_back(job);
}

void TJobGroup::CancelAll() noexcept {
    std::vector<std::weak_ptr<TJob>> jobs;
    {
        std::lock_guard lock(mutex_);
        jobs.swap(jobs_);
    }
    for (const std::weak_ptr<TJob>& j : jobs)
        if (std::shared_ptr<TJob> job = j.lock()) job->Cancel();
}

TPost TInbox::Post() {
    return [box = box_](std::function<void()> f) {
        std::lock_guard lock(box->mutex);
        box->posted.push_back(std::move(f));
    };
}

void TInbox::RunPosted() {
    std::deque<std::function<void()>> posted;
    {
        std::lock_guard lock(box_->mutex);
        posted.swap(box_->posted);
    }
    for (auto& f : posted) f();
}

bool TInbox::Empty() {
    std::lock_guard lock(box_->mutex);
    return box_->posted.empty();
}

}  // namespace db

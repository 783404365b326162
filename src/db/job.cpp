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
// The calling thread as batch work; a thread may always make itself that.
void BatchClass() noexcept {
    const sched_param none{};
    (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
}

void LowestPriority() noexcept {
    BatchClass();
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}

}  // namespace

// Asks a statement to stop from a thread of its own, made at its first request: a driver for a
// server sends the request on a link it makes for it and waits for the server's answer
// (psqlODBC and MariaDB's driver both connect anew), which the cancelling thread, the
// window's, has no reason to wait for.
class TStopper {
public:
    TStopper() = default;
    // Stops what was asked before it goes.
    ~TStopper() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    TStopper(const TStopper&) = delete;
    TStopper& operator=(const TStopper&) = delete;

    // False when the request could not be handed over: the caller stops the statement itself.
    bool Ask(std::weak_ptr<TJob> job) noexcept {
        try {
            std::lock_guard lock(mutex_);
            if (stopping_) return false;
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
            asked_.push_back(std::move(job));
        } catch (...) {
            return false;
        }
        wake_.notify_all();
        return true;
    }

private:
    void Run() {
        for (;;) {
            std::shared_ptr<TJob> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !asked_.empty(); });
                if (asked_.empty()) return;
                job = asked_.front().lock();
                asked_.pop_front();
            }
            if (job) job->StopStatement();
        }
    }

    std::mutex mutex_;  // guards asked_, stopping_ and the making of thread_
    std::condition_variable wake_;
    std::deque<std::weak_ptr<TJob>> asked_;
    bool stopping_ = false;
    std::thread thread_;
};

TJobStage TJob::Stage() const {
    std::lock_guard lock(mutex_);
    return stage_;
}

void TJob::Cancel() noexcept {
    std::lock_guard lock(mutex_);
    if (stage_ == TJobStage::Delivered || stage_ == TJobStage::Failed) return;
    cancelled_ = true;
    stage_ = TJobStage::Cancelled;
    if (canceller_ && (stopper_ == nullptr || !stopper_->Ask(weak_from_this()))) canceller_();
    changed_.notify_all();
}

void TJob::StopStatement() noexcept {
    std::lock_guard lock(mutex_);
    // Gone meanwhile, or the next statement of the job, which stops as it starts (SetCanceller).
    if (cancelled_ && canceller_) canceller_();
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

// True when the whole pause passed, false as soon as the job is cancelled, so work can give up
// early instead of sleeping on.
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

TWorker::TWorker(TPost post, TWorkerShare share)
    : post_(std::move(post)), share_(share), stopper_(std::make_unique<TStopper>()), thread_([this] { Run(); }) {}

TWorker::~TWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (Queued& q : queue_) q.job->Cancel();
        queue_.clear();
        if (current_) current_->Cancel();
    }
    wake_.notify_all();
    // The stopper sends the request meanwhile; once the thread is done, no job has a
    // statement left to stop.
    thread_.join();
    stopper_.reset();
}

std::shared_ptr<TJob> TWorker::Start(Work work, Failed failed) {
    auto job = std::make_shared<TJob>();
    job->stopper_ = stopper_.get();
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({job, std::move(work), std::move(failed)});
    }
    wake_.notify_all();
    return job;
}

void TWorker::Run() {
    if (share_ == TWorkerShare::Lowest) LowestPriority();
    else if (share_ == TWorkerShare::Batch) BatchClass();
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
        // A failure too stands at Finished until the owning thread takes it: Running, Finished,
        // then Failed.
        job->stage_ = TJobStage::Finished;
    }
    // Checked again on the owning thread, where a Cancel may have come meanwhile.
    post_([job, deliver = std::move(deliver), stage] {
        {
            std::lock_guard lock(job->mutex_);
            if (job->cancelled_) return;
            // The final stage is set before the callback runs, so a Cancel from inside it changes
            // nothing.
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
        // Emptying the list first lets each Cancel run without the group's lock.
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
        // Functions run outside the lock and may post again; with two waiting, a third posted by
        // the first stays for the next call.
        posted.swap(box_->posted);
    }
    for (auto& f : posted) f();
}

bool TInbox::Empty() {
    std::lock_guard lock(box_->mutex);
    return box_->posted.empty();
}

}  // namespace db

// Work on the database in a thread of its own: the count, the find and the record bar's moves
// are jobs of this one kind. A job's result is pushed to the thread that owns it (the window's)
// and a job can be cancelled at any stage, its statement included.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace db {

// Hands a callable to the thread that owns the results, to be run there later and in order;
// called from a job's thread. The window marshals it with a queued call.
using TPost = std::function<void(std::function<void()>)>;

enum class TJobStage {
    Waiting,    // queued behind another job of its worker
    Running,    // its work runs
    Finished,   // its work is done and its result is on its way to the owning thread
    Delivered,  // the owning thread has taken its result in
    Failed,     // its work threw; the failure was delivered like a result
    Cancelled,  // nothing of it arrives, or will
};

class TStopper;

// One job. Cancel and the delivery of its result run on the owning thread, so a job cancelled
// there never delivers afterwards; everything else may be asked from any thread.
class TJob : public std::enable_shared_from_this<TJob> {
public:
    TJobStage Stage() const;
    // Nothing of the job arrives after this; a statement under way is asked to stop
    // (SQLCancel), by its worker's stopper thread. Waits neither for the job's thread nor for
    // the server's answer to the request.
    void Cancel() noexcept;
    bool Cancelled() const;
    // True while a statement of the job runs on the server (announced by its work).
    bool InStatement() const;
    // Waits until the job's thread is done with it (finished, failed or gave up on being
    // cancelled); for tests and for the owner of a worker, never for the window.
    void AwaitThread() const;

    // For the work, in the job's thread. Waits `pause` unless cancelled meanwhile; false when
    // cancelled.
    bool Pause(std::chrono::milliseconds pause) const;
    // While set, a Cancel has `cancel` called from another thread than the job's
    // (odbc::Stmt::Cancel on the statement under way). Cleared before the statement goes.
    void SetCanceller(std::function<void()> cancel);
    void ClearCanceller();

private:
    friend class TWorker;
    friend class TStopper;
    // The stopper's part of Cancel: the statement under way, if any, is asked to stop.
    void StopStatement() noexcept;

    // Guards every field below; the canceller runs under it, so that the statement it stops
    // cannot be freed meanwhile.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    TJobStage stage_ = TJobStage::Waiting;
    bool cancelled_ = false;
    bool threadDone_ = false;
    std::function<void()> canceller_;
    // Its worker's, set as the job is queued. Reached only while a canceller is set, that is
    // while the worker's thread runs the job, so it never outlives its use.
    TStopper* stopper_ = nullptr;
};

// How a worker's thread shares the processor with the window's, set as the thread starts, so
// that waking it for a job is already governed by it.
enum class TWorkerShare {
    Prompt,  // the window waits for its jobs (a move, the first lines of a find)
    // Long reads beside the window (a search through a whole table): the thread keeps its full
    // share of the processor, but never takes it from a thread that wakes up, so that the
    // window goes on painting and the prompt jobs start at once while it runs (SCHED_BATCH;
    // where the system refuses, as Prompt).
    Batch,
    // Reads that nobody waits for (a count, a combo box's values): batch work at the lowest
    // priority, so that its share of a busy processor stays small too.
    Lowest,
};

// A thread that runs jobs one after another, in the order they were started. Its jobs'
// results reach the owning thread through `post`.
class TWorker {
public:
    // The work: runs in the worker's thread and gives what to run on the owning thread with its
    // result (nothing: no delivery). `failed` is delivered instead when the work throws.
    using Work = std::function<std::function<void()>(TJob&)>;
    using Failed = std::function<void(std::exception_ptr)>;

    explicit TWorker(TPost post, TWorkerShare share = TWorkerShare::Prompt);
    // Cancels every job and waits for the thread: a cancelled job stops at its next step or as
    // soon as its statement gives up.
    ~TWorker();
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    std::shared_ptr<TJob> Start(Work work, Failed failed = {});

private:
    struct Queued {
        std::shared_ptr<TJob> job;
        Work work;
        Failed failed;
    };
    void Run();
    void Deliver(const std::shared_ptr<TJob>& job, std::function<void()> deliver, TJobStage stage);

    TPost post_;
    TWorkerShare share_;
    // Sends its jobs' requests to stop a statement; goes after the thread below is joined.
    std::unique_ptr<TStopper> stopper_;
    // Guards queue_, current_ and stopping_; the thread waits on wake_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Queued> queue_;
    std::shared_ptr<TJob> current_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once everything above is in place
};

// Jobs cancelled together: the program's own background reads of one database, which a save
// there cancels first where a read under way would hold the save up. Jobs are added by their
// owners as they start them; a job already over is passed by. CancelAll runs on the thread that
// owns the jobs, as any Cancel does.
class TJobGroup {
public:
    void Add(const std::shared_ptr<TJob>& job);
    void CancelAll() noexcept;

private:
    std::mutex mutex_;  // guards jobs_: the owners of the jobs may be on several threads
    std::vector<std::weak_ptr<TJob>> jobs_;
};

// A post for owners without an event loop: what is posted waits in the inbox until the owning
// thread runs it with RunPosted. Any thread may post.
class TInbox {
public:
    TPost Post();
    // Runs what was posted so far, in order; on the owning thread.
    void RunPosted();
    bool Empty();

private:
    struct Box {
        std::mutex mutex;  // guards posted
        std::deque<std::function<void()>> posted;
    };
    std::shared_ptr<Box> box_ = std::make_shared<Box>();
};

}  // namespace db

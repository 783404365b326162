// The background job: cancelled at each stage, nothing of it arrives; otherwise its result, or
// its failure, arrives on the owning thread through the owner's post.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "db/job.h"

namespace {

// The owner's thread is the test's: results wait in the inbox until it runs them.
class JobTest : public testing::Test {
protected:
    db::TInbox inbox;
    db::TWorker worker{inbox.Post()};
    int delivered = 0;

    // Work that holds the worker until it is cancelled, as a long statement would.
    std::shared_ptr<db::TJob> Blocker() {
        return worker.Start([](db::TJob& job) -> std::function<void()> {
            while (job.Pause(std::chrono::hours(1))) {
            }
            return {};
        });
    }
    std::shared_ptr<db::TJob> Counting() {
        return worker.Start([this](db::TJob&) -> std::function<void()> { return [this] { ++delivered; }; });
    }
};

TEST_F(JobTest, ResultArrivesOnTheOwningThreadOnly) {
    auto job = Counting();
    job->AwaitThread();
    EXPECT_EQ(job->Stage(), db::TJobStage::Finished);
    EXPECT_EQ(delivered, 0);  // not before the owner takes it in
    inbox.RunPosted();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(job->Stage(), db::TJobStage::Delivered);
    job->Cancel();  // too late to matter
    EXPECT_EQ(job->Stage(), db::TJobStage::Delivered);
}

TEST_F(JobTest, ACancelledJobDeliversNothingAtAnyStage) {
    // Before it started: queued behind a job that holds the worker.
    auto blocker = Blocker();
    auto queued = Counting();
    EXPECT_EQ(queued->Stage(), db::TJobStage::Waiting);
    queued->Cancel();
    // While it runs.
    while (blocker->Stage() != db::TJobStage::Running) std::this_thread::yield();
    blocker->Cancel();
    blocker->AwaitThread();
    queued->AwaitThread();
    // After it finished, before the owner took its result in.
    auto finished = Counting();
    finished->AwaitThread();
    EXPECT_EQ(finished->Stage(), db::TJobStage::Finished);
    finished->Cancel();
    inbox.RunPosted();
    EXPECT_EQ(delivered, 0);
    for (const auto& job : {blocker, queued, finished}) EXPECT_EQ(job->Stage(), db::TJobStage::Cancelled);

    auto after = Counting();  // the worker goes on with the next
    after->AwaitThread();
    inbox.RunPosted();
    EXPECT_EQ(delivered, 1);
}

// A statement under way is asked to stop from a thread of the worker's own: the thread that
// cancels never waits for a server's answer to that request. The job then ends as cancelled.
TEST_F(JobTest, AStatementUnderWayIsStoppedFromAThreadOfTheWorkersOwn) {
    std::atomic<bool> stopped = false;
    std::thread::id ranOn;
    std::thread::id stoppedOn;
    auto job = worker.Start([&](db::TJob& job) -> std::function<void()> {
        ranOn = std::this_thread::get_id();
        job.SetCanceller([&] {
            stoppedOn = std::this_thread::get_id();
            stopped = true;
        });
        // As a statement runs: until it is stopped.
        while (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        job.ClearCanceller();
        return [this] { ++delivered; };
    });
    while (!job->InStatement()) std::this_thread::yield();
    job->Cancel();
    EXPECT_EQ(job->Stage(), db::TJobStage::Cancelled);
    job->AwaitThread();
    inbox.RunPosted();
    EXPECT_TRUE(stopped);
    EXPECT_NE(stoppedOn, std::this_thread::get_id());
    EXPECT_NE(stoppedOn, ranOn);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(job->Stage(), db::TJobStage::Cancelled);
}

TEST_F(JobTest, AFailureArrivesLikeAResult) {
    std::string failure;
    auto job = worker.Start([](db::TJob&) -> std::function<void()> { throw std::runtime_error("no link"); },
                            [&](std::exception_ptr e) {
                                try {
                                    std::rethrow_exception(e);
                                } catch (const std::exception& x) {
                                    failure = x.what();
                                }
                            });
    job->AwaitThread();
    EXPECT_TRUE(failure.empty());
    inbox.RunPosted();
    EXPECT_EQ(failure, "no link");
    EXPECT_EQ(job->Stage(), db::TJobStage::Failed);
}

// A worker for reads nobody waits for is in the batch class at the lowest nice value when its
// first job runs (set as its thread starts, before it was ever woken); the usual worker is as
// the process is.
TEST_F(JobTest, ALowestWorkerIsLoweredFromItsThreadsStart) {
    struct Seen {
        int policy = -1;
        int nice = 0;
    };
    auto seenBy = [this](db::TWorker& w) {
        Seen seen;
        auto job = w.Start([&seen](db::TJob&) -> std::function<void()> {
            seen.policy = sched_getscheduler(0);
            seen.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            return {};
        });
        job->AwaitThread();
        inbox.RunPosted();
        return seen;
    };
    db::TWorker lowest(inbox.Post(), db::TWorkerShare::Lowest);
    const Seen low = seenBy(lowest);
    EXPECT_EQ(low.policy, SCHED_BATCH);
    EXPECT_EQ(low.nice, 19);
    const Seen usual = seenBy(worker);
    EXPECT_EQ(usual.policy, sched_getscheduler(0));
    EXPECT_EQ(usual.nice, getpriority(PRIO_PROCESS, 0));
}

}  // namespace

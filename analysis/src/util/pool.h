// The core's one thread pool: helper threads that run stages of tasks, used
// by the reader (batches of lines), the pairwise correlations (the sums of
// a block of rows) and the CSV writer (groups of a matrix's rows). Which
// thread runs a task never changes a result: each task owns what it writes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vorlan::analysis {

// The threads worth starting for WORK units of work when the caller asked
// for REQUESTED (0: as many as there are cores): at most one per UNIT of
// work (so never more than there is work), at least one, and only the
// caller's below TWO units.
unsigned threads_for(unsigned requested, std::size_t work, std::size_t unit);

// A standard library without threads (a MinGW build with Win32 threads)
// gets a pool of no helpers: everything runs on the caller's thread.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
class Pool {
public:
    using Work = std::function<void(std::size_t task)>;
    explicit Pool(unsigned) {}
    std::size_t helpers() const { return 0; }
    void push(std::size_t tasks, bool, bool, Work work)
    {
        for (std::size_t t = 0; t < tasks; ++t) work(t);
    }
    void wait(std::size_t = 0) {}
    void run(std::size_t tasks, const Work& work) { push(tasks, false, false, work); }
};
#else
// Stages of tasks run in the order they were pushed: a stage starts when
// every stage before it has ended or, when it is pushed as OVERLAP, every
// one but the stage just before it. A stage pushed as FOLLOWS, whose tasks
// continue the sums of the same tasks of the follower stage two before it,
// may also start before that one has ended (once the stage between has):
// its task t runs once that stage's task t has ended. The caller pushes
// stages and goes on with its own work; when it waits, it takes tasks too.
// An exception in a task skips every task not yet started, and every one
// pushed later, and is thrown by every wait() from then on. Every signal
// of its condition variable is given under its lock.
class Pool {
public:
    using Work = std::function<void(std::size_t task)>;

    // HELPERS threads beside the caller's (fewer when the system gives fewer).
    explicit Pool(unsigned helpers);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    std::size_t helpers() const { return threads_.size(); }

    void push(std::size_t tasks, bool overlap, bool follows, Work work);
    // Helps until no more than the last KEEP stages pushed are left.
    void wait(std::size_t keep = 0);
    // TASKS tasks of WORK, the caller's thread among those that run them;
    // returns when all have ended.
    void run(std::size_t tasks, const Work& work)
    {
        push(tasks, false, false, work);
        wait();
    }

private:
    struct Stage {
        std::size_t tasks, next, done;
        bool overlap, follows;
        std::vector<unsigned char> ended;  // per task
        Work work;
    };
    static bool open(const Stage& s) { return s.next < s.tasks; }
    bool step(std::unique_lock<std::mutex>& lock);
    void help();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Stage> stages_;
    std::exception_ptr error_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};
#endif

}  // namespace vorlan::analysis

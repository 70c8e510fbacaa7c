#include "util/pool.h"

#include <algorithm>
#include <system_error>

namespace vorlan::analysis {

unsigned threads_for(unsigned requested, std::size_t work, std::size_t unit)
{
    const unsigned wanted = requested != 0 ? requested : std::max(1u, std::thread::hardware_concurrency());
    const std::size_t units = unit == 0 ? work : work / unit;
    return static_cast<unsigned>(std::clamp<std::size_t>(units, 1, wanted));
}

#if !(defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS))

Pool::Pool(unsigned helpers)
{
    threads_.reserve(helpers);
    for (unsigned k = 0; k < helpers; ++k) {
        try {
            threads_.emplace_back([this] { help(); });
        } catch (const std::system_error&) {
            break;  // as many as the system gives
        }
    }
}

Pool::~Pool()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        wake_.notify_all();
    }
    for (auto& t : threads_) t.join();
}

void Pool::push(std::size_t tasks, bool overlap, bool follows, Work work)
{
    if (tasks == 0) return;
    std::lock_guard lock(mutex_);
    stages_.push_back({tasks, 0, 0, overlap, follows, std::vector<unsigned char>(tasks, 0), std::move(work)});
    wake_.notify_all();
}

void Pool::wait(std::size_t keep)
{
    std::unique_lock lock(mutex_);
    while (stages_.size() > keep)
        if (!step(lock)) wake_.wait(lock);
    if (error_) std::rethrow_exception(error_);  // and again at every later wait: the sums are incomplete
}

// Runs the next task that may run, if there is one, with the lock
// released. The first stage has not ended (ended ones are dropped from the
// front); the second may run beside it if it overlaps.
bool Pool::step(std::unique_lock<std::mutex>& lock)
{
    Stage* s = nullptr;
    const std::size_t size = stages_.size();
    if (size > 0 && open(stages_[0]))
        s = &stages_[0];
    else if (size > 1 && stages_[1].overlap && open(stages_[1]))
        s = &stages_[1];
    else if (size > 2 && stages_[2].follows && stages_[0].follows && open(stages_[2]) &&
             stages_[1].done == stages_[1].tasks && stages_[2].tasks == stages_[0].tasks &&
             stages_[0].ended[stages_[2].next])
        s = &stages_[2];
    if (s == nullptr) return false;
    const std::size_t task = s->next++;
    const bool failed = error_ != nullptr;
    lock.unlock();  // the deque's elements stay where they are while others are added or dropped
    std::exception_ptr error;
    if (!failed) {
        try {
            s->work(task);
        } catch (...) {
            error = std::current_exception();
        }
    }
    lock.lock();
    if (error && !error_) error_ = error;
    s->ended[task] = 1;
    const bool followed = s == &stages_[0] && s->follows && stages_.size() > 2;
    if (++s->done == s->tasks) {
        while (!stages_.empty() && stages_[0].done == stages_[0].tasks) stages_.pop_front();
        wake_.notify_all();
    } else if (followed) {
        wake_.notify_all();  // the same task of the stage that follows may run
    }
    return true;
}

void Pool::help()
{
    std::unique_lock lock(mutex_);
    while (!stop_)
        if (!step(lock)) wake_.wait(lock);
}

#endif

}  // namespace vorlan::analysis

// The threads of a search. A thread that the system cannot start is no failure of the run: the
// work it would have taken is left to the threads that did start, or to the calling thread
// when none did, so the output stays that of one thread.
#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/faults.h"

namespace sjgrep {

class worker_threads {
  public:
    worker_threads() = default;
    worker_threads(const worker_threads&) = delete;
    worker_threads& operator=(const worker_threads&) = delete;
    ~worker_threads() { join(); }

    // Runs `work` on a thread of its own; false when no thread could be started for it.
    template <class Work>
    bool start(Work&& work) {
        if (at_fault_point(fault_point::thread_start) != 0) return false;
        try {
            threads_.emplace_back(std::forward<Work>(work));
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    std::size_t started() const { return threads_.size(); }
    // Waits for every thread started.
    void join() {
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }

  private:
    std::vector<std::thread> threads_;
};

}  // namespace sjgrep

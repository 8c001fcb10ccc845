#pragma once
// A fixed set of threads taking tasks in order; stopping lets the started ones finish.

#include <httplib.h>

#include <functional>

namespace miravue::player_service {

class WorkerPool {
  public:
    explicit WorkerPool(size_t threads) : pool_(threads) {}
    ~WorkerPool() { Stop(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Add(std::function<void()> task) { pool_.enqueue(std::move(task)); }

    // Runs what is queued, then joins the threads.
    void Stop() {
        if (!stopped_) {
            stopped_ = true;
            pool_.shutdown();
        }
    }

  private:
    httplib::ThreadPool pool_;
    bool stopped_ = false;
};

}  // namespace miravue::player_service

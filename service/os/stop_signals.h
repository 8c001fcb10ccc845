#pragma once
// Ending the service cleanly when the user or the system asks it to.

#include <atomic>
#include <functional>
#include <string_view>
#include <thread>

namespace miravue::player_service {

// Made in main before any other thread starts: from then on a stop request (Ctrl+C, a
// termination signal, the session's end) reaches only the stop thread, which this object owns
// and joins. A request that comes before there is anything to stop is kept until there is.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // While it lives, the stop request calls the function given to DeliverTo, once: at once
    // when the request came already. Its end waits for a call under way, so that what the call
    // reaches may be destroyed right after it.
    class Delivery {
      public:
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;
        ~Delivery();

      private:
        friend class StopSignals;
        Delivery() = default;
    };
    [[nodiscard]] Delivery DeliverTo(std::function<void()> stop);

  private:
    std::atomic<bool> closing_{false};  // set before the owner wakes the stop thread to end it
    std::thread thread_;
};

// A named point of start-up, of a stop or of a torrent's life, where a test makes a stop arrive
// on purpose: at the point that MIRAVUE_STOP_AT names, the process asks itself to stop, and the
// thread that reached the point waits until the stop thread has taken the request. Reached by
// the stop thread itself, the point holds the stop there until the service's owner waits for it
// to end: the moment an unfinished stop would be overtaken. Nothing happens at any other point.
void StopPoint(std::string_view name);

// Between the stop signals' files.
namespace stop_signals {
// The stop thread's (or the system's handler's) part when a request comes.
void TakeRequest();
// Marks the calling thread as the stop thread.
void EnterStopThread();
// As the user or the system would: the request comes in the usual way.
void AskOwnProcess();
}  // namespace stop_signals

}  // namespace miravue::player_service

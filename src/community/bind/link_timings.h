#pragma once
// The pace of a link flow; tests shorten it or move its clock by hand.

#include <chrono>
#include <functional>

#include "capes/online.h"

namespace tesk::community {

struct LinkTimings {
  std::chrono::milliseconds ping{30000};     // between two pings
  std::chrono::milliseconds pending{40000};  // the service's time to answer a sent request
  std::chrono::milliseconds life{900000};    // of the whole flow
  std::chrono::milliseconds wait{45000};     // a caller's wait for its answer (real time)
  capes::SessionClockPtr clock = capes::steady_session_clock();
  // Starts the worker; tests keep the thread to join it.
  std::function<bool(std::function<void()>)> start_thread = capes::start_detached_thread;
  // After every pass of the worker's loop (tests count them).
  std::function<void()> after_pass;
};

}  // namespace tesk::community

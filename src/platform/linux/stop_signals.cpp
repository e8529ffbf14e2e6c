/*
 * Receives SIGTERM and SIGINT through sigwait instead of a handler; block before starting other
 * threads, since they inherit the mask and an unblocked one could take the signal.
 */
#include "platform/stop_signals.h"

#include <pthread.h>
#include <signal.h>

namespace tesk::platform {
namespace {

sigset_t stop_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void block_stop_signals() {
  const sigset_t set = stop_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int wait_for_stop_signal() {
  const sigset_t set = stop_set();
  for (;;) {
    int signal_number = 0;
    if (sigwait(&set, &signal_number) == 0) return signal_number;
  }
}

}  // namespace tesk::platform

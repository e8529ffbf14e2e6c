/*
 * Runs a callable on a new thread with the given stack size and returns once it has finished,
 * which is why a pointer to the caller's own copy can be passed.
 */
#include "platform/stack_thread.h"

#include <pthread.h>

#include <cstring>

namespace tesk::platform {

namespace {
void* run_body(void* body) {
  (*static_cast<std::function<void()>*>(body))();
  return nullptr;
}
}  // namespace

std::expected<void, std::string> run_with_stack(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return std::unexpected(std::string("pthread_attr_init failed"));
  int result = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (result == 0) result = pthread_create(&thread, &attributes, run_body, &body);
  pthread_attr_destroy(&attributes);
  // The pthread calls return their error number instead of setting errno.
  if (result != 0) return std::unexpected(std::string(std::strerror(result)));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace tesk::platform

#pragma once
// Work handed to the GTK main thread from anywhere. Tasks run in the order they
// were queued, at default priority so that input and drawing cannot starve
// them; a task queued after the main loop ended never runs.

#include <functional>

namespace tesk::shell {

// Queues fn to run on the GTK main thread. Callable from any thread, also while
// a Core lock is held: it never waits, not even on the main thread itself.
void run_on_ui(std::function<void()> fn);

}  // namespace tesk::shell

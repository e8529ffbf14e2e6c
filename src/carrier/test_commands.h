#pragma once
// Commands only the carrier has: what browser tests need to see from the
// back end's side of a call that no launcher command shows.

#include "core/dispatcher.h"

namespace tesk::carrier {

// "test_echo_body": answers {size, sha256, name} for a raw request body, the
// name being the decoded "x-name" header (null without one), so a test can
// check that a file sent by the page arrived byte for byte.
void register_test_commands(core::Dispatcher& dispatcher);

}  // namespace tesk::carrier

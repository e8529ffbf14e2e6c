#include "shell/web_process_memory.h"

#include <string>

#include "platform/own_environment.h"

namespace tesk::shell {

void tune_web_process_memory() { platform::set_own_variable("GLIBC_TUNABLES", std::string(kWebProcessMalloc)); }

}  // namespace tesk::shell

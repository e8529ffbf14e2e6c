#include "platform/io_error_class.h"

#include <cerrno>

namespace tesk::platform {

IoErrorClass classify_io_error(const std::error_code& error) {
  if (!error) return IoErrorClass::Other;
  const std::error_condition condition = error.default_error_condition();
  if (condition.category() != std::generic_category()) return IoErrorClass::Other;
  switch (condition.value()) {
    case ENOSPC:
    case EDQUOT:
      return IoErrorClass::DiskFull;
    // The nearest Linux has to a sharing violation: a running binary or a busy mount.
    case ETXTBSY:
    case EBUSY:
      return IoErrorClass::InUse;
    case EACCES:
    case EPERM:
      return IoErrorClass::PermissionDenied;
    default:
      return IoErrorClass::Other;
  }
}

}  // namespace tesk::platform

#include "platform/io_error_class.h"

#include <cerrno>

namespace tesk::platform {

IoErrorClass classify_io_error(const std::error_code& error) {
  if (!error) return IoErrorClass::Other;
  // On Linux both categories carry errno values. The system category's own
  // mapping to the generic one knows only the errno values std::errc names, so
  // EDQUOT would be lost through it.
  if (error.category() != std::system_category() && error.category() != std::generic_category()) {
    return IoErrorClass::Other;
  }
  switch (error.value()) {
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

/*
 * Builds the text of an HTTP error from a fixed phrase chosen by its kind, the URL if set, and the
 * message.
 */
#include "core/http_error.h"

#include <string_view>

namespace tesk::core {
namespace {

std::string_view kind_words(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::Request:
      return "invalid request";
    case HttpErrorKind::Connect:
      return "error sending request";
    case HttpErrorKind::Timeout:
      return "operation timed out";
    case HttpErrorKind::Redirect:
      return "error following redirect";
    case HttpErrorKind::Body:
      return "error reading response body";
    case HttpErrorKind::Cancelled:
      return "request cancelled";
  }
  // Reached only by a value outside the enumerators; without a default label, compilers can warn
  // about an unhandled kind.
  return "request failed";
}

}  // namespace

std::string HttpError::describe() const {
  std::string text(kind_words(kind));
  // Empty when the first URL was refused by the policy check.
  if (!url.empty()) {
    text += " for url (";
    text += url;
    text += ")";
  }
  text += ": ";
  text += message;
  return text;
}

}  // namespace tesk::core

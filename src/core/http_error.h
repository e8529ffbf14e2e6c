#pragma once
// A failure of the HTTP client: what went wrong and, for a request, its URL.

#include <string>

namespace tesk::core {

enum class HttpErrorKind {
  Request,    // the request could not be built or its URL was refused
  Connect,    // name lookup, connection or TLS hand-shake
  Timeout,    // no answer, or a body read that waited too long
  Redirect,   // a redirect that the policy refused
  Body,       // the connection broke while the body was read
  Cancelled,  // the caller asked to stop
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Request;
  std::string message;  // the client's own words for the cause
  std::string url;      // empty when the failure concerns no request

  // "<kind> for url (<url>): <message>", or "<kind>: <message>" without a URL.
  [[nodiscard]] std::string describe() const;
};

}  // namespace tesk::core

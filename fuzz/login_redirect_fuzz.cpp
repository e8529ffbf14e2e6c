// The request that the browser sends to the sign-in listener on 127.0.0.1.

#include "accounts/login_redirect.h"
#include "fuzz_support.h"

using namespace tesk;

// Runs arbitrary request bytes through judge_redirect with one fixed state, then checks that a
// Code verdict carries a code and that redirect_answer gives some text for whichever kind came
// out.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::string_view kState = "Q2hlY2tUaGVTdGF0ZQ";
  const auto request = fuzz::text_of(data, size);
  const auto verdict = accounts::judge_redirect(request, kState);
  if (verdict.kind == accounts::RedirectVerdict::Kind::Code)
    fuzz::expect(!verdict.code.empty(), "a code verdict carries a code");
  fuzz::expect(!accounts::redirect_answer(verdict.kind).empty(), "every verdict is answered");
  return 0;
}

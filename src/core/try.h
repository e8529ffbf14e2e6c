#pragma once
// TESK_TRY(expr): the value of a std::expected, or a return of its error from
// the calling function, whose own error type must take it. It spares the
// two lines of "auto x = f(); if (!x) return std::unexpected(x.error());".
// A GCC statement expression (g++ and clang both have them); __extension__
// keeps -Wpedantic quiet about it.

#include <expected>
#include <utility>

#define TESK_TRY(expression)                                                          \
  __extension__({                                                                     \
    auto&& tesk_try_result = (expression);                                            \
    if (!tesk_try_result) return std::unexpected(std::move(tesk_try_result).error()); \
    std::move(tesk_try_result).value();                                               \
  })

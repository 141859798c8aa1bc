// The bridge's last guard: the application's describer is shown the exception
// being handled, and when describing fails as well the shell adds no words of
// its own.
#include "shell/command_failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace onsetra {
namespace {

// A describer that says what it was shown.
std::string what_was_thrown(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return std::string{"exception: "} + error.what();
  } catch (const int number) {
    return "number " + std::to_string(number);
  }
}

// A command run as a backend runs the handler.
std::string answer_of(const std::function<void()>& command, const FailureDescriber& describe) {
  try {
    command();
  } catch (...) {
    return describe_current_failure(describe);
  }
  return "answered";
}

TEST(CommandFailure, TheApplicationWordsWhatAHandlerThrew) {
  struct Row {
    const char* name;
    std::function<void()> command;
    FailureDescriber describe;
    std::string expected;
  };
  const auto boom = [] { throw std::runtime_error("boom"); };
  const FailureDescriber failing = [](const std::exception_ptr&) -> std::string {
    throw std::bad_alloc();
  };
  const Row rows[] = {
      {"a standard exception", boom, what_was_thrown, "exception: boom"},
      {"out of memory", [] { throw std::bad_alloc(); }, what_was_thrown,
       "exception: std::bad_alloc"},
      {"not a standard exception", [] { throw 7; }, what_was_thrown, "number 7"},
      {"a describer that fails as well", boom, failing, ""},
      {"no describer", boom, FailureDescriber{}, ""},
      {"nothing thrown", [] {}, failing, "answered"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(answer_of(row.command, row.describe), row.expected) << row.name;
  }
}

}  // namespace
}  // namespace onsetra

// What a front end says when a run ends in an exception instead of an answer:
// the tool on standard error, the desktop's commands as the page call's error
// (the shell is handed the same words for a handler that throws all the same).
// C strings, because the tool writes them without allocating.
#pragma once

namespace onsetra::failure_texts {

inline constexpr const char* kOutOfMemory = "Not enough memory to process this input.";
// Followed by what the exception says.
inline constexpr const char* kInternalErrorPrefix = "Unexpected internal error: ";
// For an exception that says nothing.
inline constexpr const char* kInternalError = "Unexpected internal error.";

}  // namespace onsetra::failure_texts

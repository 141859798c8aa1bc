/*
 * Checks how a command name and a JSON argument text become a handler call or an error text, and
 * how exceptions leaving a handler are worded. Dialog answers are scripted, while file calls are
 * either counted and passed on to the real disk or made to throw. Answers are compared through
 * shown(), whose prefix keeps a success and an error with the same words apart.
 */
#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "app/commands.h"
#include "command_answers.h"
#include "counting_file_system.h"
#include "scripted_dialog_service.h"
#include "support/file_text.h"
#include "support/test_folder.h"

namespace onsetra::testing {
namespace {

// The name is judged before the arguments: 'x' with the broken text "{" is still an unknown
// command, while "{" for run_onsetra_file is a JSON error. Empty argument text counts as an empty
// object, so save_onsetra_package with "" complains of the missing 'xml' and not of bad JSON.
TEST(DispatchCommand, RejectsABadCallBeforeAnyHandlerRuns) {
  struct Row {
    std::string command;
    std::string arguments;
    std::string message;
  };
  const std::string needs_xml = "save_onsetra_package needs a text argument 'xml'.";
  // The name with a NUL has an explicit length of 22: 20 characters, the NUL and the x. Without it
  // the string would stop at 20 and be the valid name. The \xE9 row fails because that lone byte
  // is not UTF-8.
  const Row rows[] = {
      {"x", "{}", "Unknown command 'x'."},
      {"", "{}", "Unknown command ''."},
      {"x", "{", "Unknown command 'x'."},
      {"Run_onsetra_file", "", "Unknown command 'Run_onsetra_file'."},
      {"run_onsetra_file ", "", "Unknown command 'run_onsetra_file '."},
      {"save_onsetra", R"({"xml":"<p/>"})", "Unknown command 'save_onsetra'."},
      {std::string("save_onsetra_package\0x", 22), R"({"xml":"<p/>"})",
       "Unknown command 'save_onsetra_package" + std::string(1, '\0') + "x'."},
      {"save_onsetra_package", "", needs_xml},
      {"save_onsetra_package", "{}", needs_xml},
      {"save_onsetra_package", R"({"XML":"<p/>"})", needs_xml},
      {"save_onsetra_package", R"({"xml":null})", needs_xml},
      {"save_onsetra_package", R"({"xml":42})", needs_xml},
      {"save_onsetra_package", R"({"xml":["<p/>"]})", needs_xml},
      {"save_onsetra_package", R"({"xml":{"text":"<p/>"}})", needs_xml},
      {"save_onsetra_package", R"({"xml":)",
       "Arguments for command 'save_onsetra_package' are not valid JSON."},
      {"save_onsetra_package", "{\"xml\":\"caf\xE9\"}",
       "Arguments for command 'save_onsetra_package' are not valid JSON."},
      {"run_onsetra_file", "{", "Arguments for command 'run_onsetra_file' are not valid JSON."},
      {"save_onsetra_package", R"(["<p/>"])",
       "Arguments for command 'save_onsetra_package' must be a JSON object."},
      {"run_onsetra_file", R"("run")",
       "Arguments for command 'run_onsetra_file' must be a JSON object."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command + " " + row.arguments);
    ScriptedDialogService dialogs;
    // With a path ready to pick, a handler that ran by mistake would go on to a read and be
    // counted, not stop at a closed picker.
    dialogs.open_answer = LocalPath{"/nonexistent/input.xml"};
    CountingFileSystem files;

    EXPECT_EQ(shown(dispatch_command(row.command, row.arguments, dialogs, files)),
              shown(error(row.message)));
    EXPECT_EQ(dialogs.dialogs_shown(), 0u);
    EXPECT_EQ(files.reads + files.writes, 0);
  }
}

TEST(DispatchCommand, RoutesRunOnsetraFileWhateverItsArgumentObject) {
  for (const std::string arguments : {"", "{}", R"({"xml":"ignored","extra":1})"}) {
    SCOPED_TRACE(arguments);
    ScriptedDialogService dialogs;
    CountingFileSystem files;

    // No pick is scripted, so the picker counts as closed, and CANCELLED comes back as a success,
    // not an error.
    EXPECT_EQ(shown(dispatch_command("run_onsetra_file", arguments, dialogs, files)),
              shown("CANCELLED"));
    EXPECT_EQ(dialogs.open_dialogs.size(), 1u);
    EXPECT_EQ(dialogs.dialogs_shown(), 1u);
  }
}

TEST(DispatchCommand, HandsSaveOnsetraPackageTheDecodedText) {
  struct Row {
    std::string arguments;
    std::string written;
  };
  const Row rows[] = {
      {R"({"xml":"<p/>\n"})", "<p/>\n"},
      {R"({"xml":""})", ""},
      {R"({"xml":"caf\u00e9\r\n","extra":true})", "caf\xC3\xA9\r\n"},
      {R"({"xml":"a\u0000b"})", std::string("a\0b", 3)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments);
    TestFolder folder("onsetra-app-test");
    const std::string path = folder.path_of("onsetra-package.xml");
    ScriptedDialogService dialogs;
    dialogs.save_answer = LocalPath{path};
    CountingFileSystem files;

    EXPECT_EQ(shown(dispatch_command("save_onsetra_package", row.arguments, dialogs, files)),
              shown("PACKAGE_SAVED"));
    EXPECT_EQ(read_existing_file(path), row.written);
    EXPECT_EQ(dialogs.save_dialogs.size(), 1u);
  }
}

// A file system whose every call throws what the test chose.
template <typename Thrown>
class ThrowingFileSystem final : public FileSystem {
 public:
  // Each call makes a fresh exception, so Thrown needs a default constructor.
  std::expected<std::string, std::string> read_text(const std::string&) override { throw Thrown(); }
  std::expected<void, std::string> write_text(const std::string&, std::string_view) override {
    throw Thrown();
  }
};

struct Boom : std::runtime_error {
  Boom() : std::runtime_error("boom") {}
};

// Both commands need a picked path to get as far as the file system, but the paths need not exist.
// std::bad_alloc is a std::exception too, so it has to be told apart before the general wording
// applies.
TEST(DispatchCommand, AnswersWhatACommandThrowsAsAnError) {
  ScriptedDialogService dialogs;
  dialogs.open_answer = LocalPath{"/input.xml"};
  dialogs.save_answer = LocalPath{"/package.xml"};
  ThrowingFileSystem<std::bad_alloc> out_of_memory;
  ThrowingFileSystem<Boom> broken;

  EXPECT_EQ(shown(dispatch_command("run_onsetra_file", "{}", dialogs, out_of_memory)),
            shown(error("Not enough memory to process this input.")));
  EXPECT_EQ(shown(dispatch_command("save_onsetra_package", R"({"xml":"<p/>"})", dialogs, broken)),
            shown(error("Unexpected internal error: boom")));
}

// The words the shell is handed too, for whatever escapes a handler.
TEST(DescribeCommandFailure, WordsEachKindOfExceptionAsTheToolDoes) {
  struct Row {
    const char* name;
    std::exception_ptr failure;
    std::string text;
  };
  // An empty what() still leaves the colon and the space after it, while a value that is no
  // std::exception ends in a full stop. std::rethrow_exception may not be given null, so that row
  // needs a path of its own.
  const Row rows[] = {
      {"out of memory", std::make_exception_ptr(std::bad_alloc()),
       "Not enough memory to process this input."},
      {"a standard exception", std::make_exception_ptr(Boom()), "Unexpected internal error: boom"},
      {"one that says nothing", std::make_exception_ptr(std::runtime_error("")),
       "Unexpected internal error: "},
      {"not a standard exception", std::make_exception_ptr(7), "Unexpected internal error."},
      {"no exception at all", nullptr, "Unexpected internal error."},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(describe_command_failure(row.failure), row.text) << row.name;
  }
}

}  // namespace
}  // namespace onsetra::testing

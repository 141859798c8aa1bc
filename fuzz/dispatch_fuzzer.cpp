// Feeds arbitrary bytes to the command dispatch as a page call would: the
// first byte chooses the command name and what the user does in the dialogs,
// the rest is the argument text. Every call must answer, never throw; a call
// the dispatch refuses must neither show a dialog nor touch a file; a save
// that answers "PACKAGE_SAVED" wrote once, and an error names what failed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "app/file_system.h"
#include "shell/dialog_service.h"

namespace {

// A broken invariant must stop the fuzzer with a report, so it aborts here.
void require(bool holds) {
  if (!holds) std::abort();
}

class FuzzDialogs final : public onsetra::DialogService {
 public:
  explicit FuzzDialogs(std::uint8_t choice) : choice_(choice) {}
  int shown = 0;

  std::optional<onsetra::PickedItem> pick_file_to_open(
      const std::vector<onsetra::FileFilter>&) override {
    return pick();
  }
  std::optional<onsetra::PickedItem> pick_file_to_save(
      const std::string&, const std::vector<onsetra::FileFilter>&) override {
    return pick();
  }
  bool ask_yes_no(const std::string&, const std::string&) override {
    ++shown;
    return (choice_ & 0x20) != 0;
  }

 private:
  std::optional<onsetra::PickedItem> pick() {
    ++shown;
    switch ((choice_ >> 3) & 3) {
      case 0:
        return std::nullopt;
      case 1:
        return onsetra::NonLocalLocation{"sftp://host/file.xml"};
      default:
        return onsetra::LocalPath{"/fuzz/file.xml"};
    }
  }
  std::uint8_t choice_;
};

// Files in memory: reading gives a small document that needs no work, so the
// question is asked; writing succeeds or fails as the first byte chose.
class FuzzFiles final : public onsetra::FileSystem {
 public:
  explicit FuzzFiles(bool writes_fail) : writes_fail_(writes_fail) {}
  int reads = 0;
  int writes = 0;

  std::expected<std::string, std::string> read_text(const std::string&) override {
    ++reads;
    return std::string("<onsetra_input version=\"1.2\"/>");
  }
  std::expected<void, std::string> write_text(const std::string&, std::string_view) override {
    ++writes;
    if (writes_fail_) return std::unexpected("No space left on device (os error 28)");
    return {};
  }

 private:
  bool writes_fail_;
};

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (const std::string_view prefix : prefixes) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // Two known names, and any other name: the bytes up to the first line feed.
  std::string_view command;
  switch (choice & 3) {
    case 0:
      command = "run_onsetra_file";
      break;
    case 1:
    case 2:
      command = "save_onsetra_package";
      break;
    default: {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      command = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  FuzzDialogs dialogs(choice);
  FuzzFiles files((choice & 4) != 0);

  const onsetra::CommandAnswer answer = onsetra::dispatch_command(command, rest, dialogs, files);

  const bool known = command == "run_onsetra_file" || command == "save_onsetra_package";
  if (!known) {
    require(!answer && answer.error().starts_with("Unknown command '"));
  }
  // Before a file is read, every error is the dispatch's or a command's own.
  if (!answer && files.reads == 0) {
    require(starts_with_any(answer.error(), {"Unknown command '", "Arguments for command '",
                                             "save_onsetra_package needs a text argument 'xml'.",
                                             "The selected ", "Unable to save Onsetra package: "}));
  }
  if (dialogs.shown == 0) require(files.reads + files.writes == 0);
  require(files.reads <= 1 && files.writes <= 1);
  if (answer && *answer == "PACKAGE_SAVED") require(files.writes == 1);
  if (answer && command == "save_onsetra_package") {
    require(*answer == "PACKAGE_SAVED" || *answer == "SAVE_CANCELLED");
  }
  return 0;
}

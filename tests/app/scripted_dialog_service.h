// A dialog service whose answers are set by the test and which records every
// dialog it was asked to show, with the settings it was shown with.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/dialog_service.h"

namespace onsetra::testing {

struct SaveDialogShown {
  std::string default_file_name;
  std::vector<FileFilter> filters;
};

struct QuestionAsked {
  std::string title;
  std::string text;
};

class ScriptedDialogService final : public DialogService {
 public:
  // What the user does in each kind of dialog; nothing picked by default.
  std::optional<PickedItem> open_answer;
  std::optional<PickedItem> save_answer;
  bool yes_answer = false;

  // Every dialog shown, in order of kind.
  std::vector<std::vector<FileFilter>> open_dialogs;
  std::vector<SaveDialogShown> save_dialogs;
  std::vector<QuestionAsked> questions;

  std::optional<PickedItem> pick_file_to_open(const std::vector<FileFilter>& filters) override {
    open_dialogs.push_back(filters);
    return open_answer;
  }

  std::optional<PickedItem> pick_file_to_save(const std::string& default_file_name,
                                              const std::vector<FileFilter>& filters) override {
    save_dialogs.push_back({default_file_name, filters});
    return save_answer;
  }

  bool ask_yes_no(const std::string& title, const std::string& text) override {
    questions.push_back({title, text});
    return yes_answer;
  }

  std::size_t dialogs_shown() const {
    return open_dialogs.size() + save_dialogs.size() + questions.size();
  }
};

}  // namespace onsetra::testing

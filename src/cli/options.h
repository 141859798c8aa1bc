// The command line of onsetra-cli.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "fs/text_files.h"

namespace onsetra {

enum class CliAction { Run, WriteStarter, ShowHelp, ShowVersion };

// Windows tools also answer "/?" with their help. Elsewhere "/?" is a path
// like any other.
enum class SwitchStyle { Posix, Windows };
inline constexpr std::string_view kWindowsHelpSwitch = "/?";

struct CliOptions {
  CliAction action = CliAction::Run;
  bool user_override = false;
  bool check_only = false;            // --check: run every stage, write nothing
  std::optional<std::string> output;  // absent: standard output
  std::string input;                  // a path, or "-" for standard input
  // --init: where the starter document goes, "-" or absent for standard output
  std::optional<std::string> starter_file;
  std::size_t max_input_bytes = kDefaultInputLimit;
  // --review PACKAGE REPORT [--changed FILE] [--json]: `input` is the package.
  bool review = false;
  std::string report;                  // a path, or "-"
  std::optional<std::string> changed;  // the changed paths' file, or "-"
  bool json = false;
};

inline constexpr std::string_view kCliUsage =
    "Usage: onsetra-cli [--continue] [--max-input MIB] [-o FILE | --output FILE] INPUT\n"
    "       onsetra-cli [--max-input MIB] --check INPUT\n"
    "       onsetra-cli [--max-input MIB] --review PACKAGE REPORT [--changed FILE] [--json]\n"
    "       onsetra-cli --init [FILE]\n"
    "\n"
    "Reads an onsetra_input document (INPUT, or - for standard input) and writes\n"
    "the onsetra_package document to standard output or to FILE.\n"
    "\n"
    "  --init [FILE]      write a starter input document, every block explained,\n"
    "                     to FILE (never replacing an existing file) or to\n"
    "                     standard output\n"
    "  --check            check the document as a run with --continue would,\n"
    "                     writing nothing: print the target's classification\n"
    "                     (Established, RestoreConnection, NewIncrement or\n"
    "                     Uncertain) and exit 0, or print why the run would\n"
    "                     refuse the document and exit 1\n"
    "  --continue         build the package even when the target is already\n"
    "                     established and no work is required\n"
    "  -o, --output FILE  write the package to FILE (replaced atomically; a\n"
    "                     device or FIFO is written in place)\n"
    "  --max-input MIB    refuse an input larger than MIB mebibytes (default 256,\n"
    "                     at most 2047); a run needs about three times its input\n"
    "                     in memory\n"
    "  --review PACKAGE REPORT\n"
    "                     review an executor's filled completion report (text,\n"
    "                     or the JSON object of completion-report.schema.json)\n"
    "                     against its onsetra_package; one line per finding and\n"
    "                     the verdict\n"
    "  --changed FILE     with --review: the paths the change touched, as\n"
    "                     git diff --name-only [-z] prints them\n"
    "  --json             with --review: the verdict, the report and the\n"
    "                     findings as one JSON object\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n"
    "\n"
    "Exit status: 0 package written, 1 input refused or package not written,\n"
    "2 usage error, 3 no work required. With --check: 0 accepted (whatever the\n"
    "classification, Established included), 1 refused or unreadable, 2 usage error.\n"
    "With --review: 0 no finding is an error, 4 one is, 1 an input unreadable or\n"
    "not a package, 2 usage error. At most one of PACKAGE, REPORT and FILE may be -.\n"
    "With --init: 0 written, 1 FILE exists or could not be written, 2 usage error.\n";

// The error is a one-line description of what is wrong with the arguments.
std::expected<CliOptions, std::string> parse_cli_options(int argc, const char* const* argv,
                                                         SwitchStyle style = SwitchStyle::Posix);

}  // namespace onsetra

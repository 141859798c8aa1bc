// onsetra-generate-input: writes one generated input document, so the files
// the benchmarks and scripts/bench-compare.sh use can be made anywhere.
//   onsetra-generate-input [--facts N] [--seed S] [--target KIND] [-o FILE]
// KIND is established, restore-connection, new-increment (default) or
// uncertain; without -o the document goes to standard output.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "input_generator.h"

namespace {

template <class Number>
bool parse_number(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

int usage() {
  std::fputs("usage: onsetra-generate-input [--facts N] [--seed S] [--target KIND] [-o FILE]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  onsetra::bench::GeneratorOptions options;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string_view value = argv[++i];
    if (flag == "--facts") {
      if (!parse_number(value, options.facts)) return usage();
    } else if (flag == "--seed") {
      if (!parse_number(value, options.seed)) return usage();
    } else if (flag == "--target") {
      const auto kind = onsetra::bench::parse_target_kind(value);
      if (!kind) return usage();
      options.target = *kind;
    } else if (flag == "-o") {
      output = value;
    } else {
      return usage();
    }
  }

  const std::string text = onsetra::bench::generate_input(options);
  std::FILE* stream = output.empty() ? stdout : std::fopen(output.c_str(), "wb");
  if (stream == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", output.c_str());
    return 1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  const bool closed = stream == stdout ? std::fflush(stream) == 0 : std::fclose(stream) == 0;
  return written && closed ? 0 : 1;
}

// The process entry on Windows. Arguments arrive as UTF-16 (wmain, linked with
// -municode) and become UTF-8, so any file name reaches the tool intact; "/?"
// asks for the help, as it does of every Windows tool. The standard streams
// switch to binary mode: no LF to CR LF translation on output and no end of
// input at a Ctrl-Z byte.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/tool.h"
#include "fs/windows_text.h"

int wmain(int argc, wchar_t** argv) {
  for (std::FILE* stream : {stdin, stdout, stderr}) ::_setmode(::_fileno(stream), _O_BINARY);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(onsetra::utf8_from_wide(argv[i]));
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return onsetra::run_tool(argc, pointers.data(), onsetra::SwitchStyle::Windows);
}

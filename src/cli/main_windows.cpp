// The process entry on Windows. Arguments arrive as UTF-16 (wmain, linked with
// -municode) and become UTF-8, so any file name reaches the tool intact; "/?"
// asks for the help, as it does of every Windows tool. The standard streams
// switch to binary mode: no LF to CR LF translation on output and no end of
// input at a Ctrl-Z byte.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "cli/tool.h"
#include "fs/windows_text.h"

int wmain(int argc, wchar_t** argv) {
  for (std::FILE* stream : {stdin, stdout, stderr}) ::_setmode(::_fileno(stream), _O_BINARY);
  onsetra::Utf8Arguments arguments(argc, argv);
  return onsetra::run_tool(arguments.count(), arguments.argv(), onsetra::SwitchStyle::Windows);
}

// What the server needs of its process that differs between systems: its
// entry, its standard streams and its heap. Linux in server_process_linux.cpp,
// Windows in server_process_windows.cpp.
#pragma once

#include <chrono>
#include <cstddef>

namespace onsetra::mcp {

// The descriptor the messages arrive on.
inline constexpr int kStandardInput = 0;

// Waits until `fd` has something to read (or is closed or failed), for at
// most `timeout`; false when the time ran out first.
bool wait_for_input(int fd, std::chrono::milliseconds timeout);

// Makes the standard streams fit for the protocol's bytes: a client that goes
// away makes a write fail instead of ending the process, and on Windows no
// line end is translated and no Ctrl-Z byte ends the input.
void prepare_standard_streams();

// Runs onsetra-mcp with `argv` in UTF-8 and returns the process's exit
// status; each platform's process entry calls it.
int run_server(int argc, char** argv);

// Hands free memory beyond `kept_free_bytes` back to the system, so a large
// call's pages do not stay with the server after its reply is out.
void return_spare_memory(std::size_t kept_free_bytes);

}  // namespace onsetra::mcp

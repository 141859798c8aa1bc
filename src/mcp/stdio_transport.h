// The loop between standard input and standard output: a line in, the
// session's lines out. As in the official SDKs, the transport owns the
// buffers, the message limit and what large messages leave behind: a line or
// reply over a mebibyte, or a heavy call, is followed by handing the freed
// memory back to the system, and only then, since asking walks the heap.
#pragma once

#include "mcp/heavy_call_notice.h"
#include "mcp/mcp_session.h"

namespace onsetra::mcp {

// Serves `session` until standard input closes (0), or standard output does
// (1, with one line on standard error). `heavy_calls` is what the tool layer
// notes its heavy calls in.
int serve_standard_streams(McpSession& session, HeavyCallNotice& heavy_calls);

}  // namespace onsetra::mcp

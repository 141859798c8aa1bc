// How the tool layer tells the transport that a call held a large document:
// the transport then hands the memory it left behind back to the system once
// the reply is out. The protocol session in between knows nothing of memory.
#pragma once

#include <utility>

namespace onsetra::mcp {

class HeavyCallNotice {
 public:
  void note() { noted_ = true; }
  // Whether a heavy call was noted since the last look.
  bool take() { return std::exchange(noted_, false); }

 private:
  bool noted_ = false;
};

}  // namespace onsetra::mcp

#!/usr/bin/env bash
# One message of 64 MiB that is nothing but empty objects, sent to the agent
# server under an address-space cap of ten times its size: the server must
# refuse it as a parse error under its id, without running out of memory, and
# go on to answer the next request.
set -euo pipefail
server=${1:?usage: memory_bound_test.sh ONSETRA_MCP}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/lines" <<'PY'
import sys
count = (64 << 20) // 3 - 64
with open(sys.argv[1], "w") as out:
    out.write('{"jsonrpc":"2.0","id":7,"method":"ping","params":{"x":[')
    out.write(",".join(["{}"] * count))
    out.write(']}}\n{"jsonrpc":"2.0","id":8,"method":"ping"}\n')
PY

(ulimit -v $((640 * 1024)); "$server" < "$work/lines" > "$work/replies")
python3 - "$work/replies" <<'PY'
import json, sys
replies = [json.loads(line) for line in open(sys.argv[1])]
assert len(replies) == 2, replies
assert replies[0]["id"] == 7 and replies[0]["error"]["code"] == -32700, replies[0]
assert replies[1] == {"jsonrpc": "2.0", "id": 8, "result": {}}, replies[1]
print("the 64 MiB message of empty objects was refused within 640 MiB of address space")
PY

#!/usr/bin/env bash
# An input object of 60 MiB of "&", each written as five bytes, sent to the
# agent server under an address-space cap of 512 MiB: the document is bounded
# by --max-input while it is written, so the call is refused as too large,
# without running out of memory and without the document echoed back; the
# next request is answered as usual.
set -euo pipefail
server=${1:?usage: input_bound_test.sh ONSETRA_MCP}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/lines" <<'PY'
import json, sys
with open(sys.argv[1], "w") as out:
    out.write(json.dumps({"jsonrpc": "2.0", "id": 0, "method": "initialize",
                          "params": {"protocolVersion": "2025-11-25", "capabilities": {}}}) + "\n")
    out.write('{"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"prepare_work_package",'
              '"arguments":{"input":{"user_intent":"')
    out.write("&" * (60 << 20))
    out.write('"}}}}\n{"jsonrpc":"2.0","id":8,"method":"ping"}\n')
PY

(ulimit -v $((512 * 1024)); "$server" --allow "$work" < "$work/lines" > "$work/replies")
python3 - "$work/replies" <<'PY'
import json, os, sys
assert os.path.getsize(sys.argv[1]) < 64 << 10, "the reply echoes the document"
replies = [json.loads(line) for line in open(sys.argv[1])]
assert len(replies) == 3, replies
refusal = replies[1]
assert refusal["id"] == 7, refusal
result = refusal["result"]
assert result["isError"] is True, result
assert result["structuredContent"] == {
    "outcome": "refused",
    "message": "Unable to read Onsetra input: input is larger than the limit of 16 MiB",
    "next_step": "Correct the input as the message says and call again."}, result
assert replies[2] == {"jsonrpc": "2.0", "id": 8, "result": {}}, replies[2]
print("the 60 MiB input object was refused within 512 MiB of address space, without an echo")
PY

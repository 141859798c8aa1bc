#!/usr/bin/env bash
# Eight path calls of 40 MiB each (the path and a large argument the tool does
# not take) from a client that keeps roots and never lists them, under an
# address-space cap of 384 MiB: a waiting call keeps only what its tool reads,
# so the calls wait without running out of memory and are answered once the
# wait for the roots is over, with the reason.
set -euo pipefail
server=${1:?usage: roots_wait_memory_test.sh ONSETRA_MCP}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
calls=8

python3 - "$work/lines" "$work/allowed.xml" "$calls" <<'PY'
import json, sys
lines, path, calls = sys.argv[1], sys.argv[2], int(sys.argv[3])
padding = "x" * (40 << 20)
with open(lines, "w") as out:
    out.write(json.dumps({"jsonrpc": "2.0", "id": 0, "method": "initialize",
                          "params": {"protocolVersion": "2025-11-25",
                                     "capabilities": {"roots": {"listChanged": True}}}}) + "\n")
    out.write('{"jsonrpc":"2.0","method":"notifications/initialized"}\n')
    for call in range(1, calls + 1):
        out.write('{"jsonrpc":"2.0","id":%d,"method":"tools/call","params":{"name":"check_onsetra_input",'
                  '"arguments":{"input_path":%s,"padding":"' % (call, json.dumps(path)))
        out.write(padding)
        out.write('"}}}\n')
PY

# Standard input stays open past the wait, as a client's would.
({ cat "$work/lines"; sleep 8; } | (ulimit -v $((384 * 1024)); "$server" --allow "$work") > "$work/replies")
python3 - "$work/replies" "$calls" <<'PY'
import json, sys
replies = [json.loads(line) for line in open(sys.argv[1])]
calls = int(sys.argv[2])
assert replies[0]["id"] == 0, replies[0]
assert replies[1]["method"] == "roots/list", replies[1]
answers = {reply["id"]: reply for reply in replies[2:]}
assert sorted(answers) == list(range(1, calls + 1)), sorted(answers)
for answer in answers.values():
    result = answer["result"]
    assert result["isError"] is True, result
    assert "the client did not list its roots" in result["structuredContent"]["message"], result
print(f"{calls} calls of 40 MiB waited for the roots within 384 MiB of address space")
PY

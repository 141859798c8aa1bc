#!/usr/bin/env python3
"""The portable Linux programs on an older system than the one they are built
on: a minimal Debian 11 root, whose glibc 2.31 lacks the GLIBC_2.34 symbols a
dynamic build on Debian 12 asks for, made by mmdebstrap from the archive this
machine's apt uses and kept in CACHE_DIR for the next run. There the archive's
onsetra-cli runs every example (as a file, with --continue, with --check and
from standard input) and its onsetra-mcp a session over all of them; every
run's status, output and error must be byte for byte what the build's own
programs give on this machine. The build's dynamic onsetra-cli, copied into
the same root, must fail to start there: the root is old enough to tell.

Skipped (status 77), with the reason, when not run as root, without
mmdebstrap, or when the root cannot be made (no way to Debian's archive).
    old_system_test.py ARCHIVE REFERENCE_BUILD SOURCE_DIR CACHE_DIR"""
import fcntl
import json
import re
import shutil
import subprocess
import sys
import tarfile
from pathlib import Path

SKIP = 77
SUITE = "bullseye"
NEWEST_GLIBC_WITHOUT_2_34 = (2, 33)
DEFAULT_MIRROR = "http://deb.debian.org/debian"


def sources_mirror(texts):
    """The Debian archive the machine's apt reads: the first plain "deb"
    source that is not the security archive, in one-line or deb822 form."""
    for text in texts:
        for line in text.splitlines():
            words = re.sub(r"\[[^]]*\]", "", line).split()
            if len(words) >= 3 and words[0] == "deb" and "security" not in words[1]:
                return words[1]
        for stanza in re.split(r"\n\s*\n", text):
            fields = dict(re.findall(r"^([\w-]+):\s*(.*)$", stanza, re.MULTILINE))
            uris = fields.get("URIs", "").split()
            if "deb" in fields.get("Types", "").split() and uris and "security" not in uris[0]:
                return uris[0]
    return DEFAULT_MIRROR


# (sources texts, the mirror chosen)
MIRROR_CASES = [
    (["deb http://ftp.de.debian.org/debian bookworm main\n"], "http://ftp.de.debian.org/debian"),
    (["deb [arch=amd64 signed-by=/k.gpg] http://m/debian bookworm main\n"], "http://m/debian"),
    (["deb http://security.debian.org/debian-security bookworm-security main\n"
      "deb http://m/debian bookworm main\n"], "http://m/debian"),
    (["Types: deb-src\nURIs: http://src/debian\nSuites: bookworm\n\n"
      "Types: deb\nURIs: http://bin/debian\nSuites: bookworm\n"], "http://bin/debian"),
    (["# nothing\n"], DEFAULT_MIRROR),
]


def machine_mirror():
    files = [Path("/etc/apt/sources.list"), *sorted(Path("/etc/apt/sources.list.d").glob("*"))]
    return sources_mirror(f.read_text() for f in files
                          if f.is_file() and f.suffix in (".list", ".sources"))


def made_root(cache):
    """The cached Debian 11 root, made on first use; None and the reason when
    it cannot be made."""
    root = cache / "debian-11-root"
    cache.mkdir(parents=True, exist_ok=True)
    with open(cache / "debian-11-root.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if (root / "usr/bin/env").exists():
            return root, None
        making = cache / "debian-11-root.new"
        shutil.rmtree(making, ignore_errors=True)
        mirror = machine_mirror()
        run = subprocess.run(["mmdebstrap", "--quiet", "--variant=essential", "--mode=root",
                              SUITE, str(making), f"deb {mirror} {SUITE} main"],
                             capture_output=True, text=True)
        if run.returncode != 0:
            shutil.rmtree(making, ignore_errors=True)
            last = (run.stderr.strip().splitlines() or ["no message"])[-1]
            return None, f"mmdebstrap could not make a Debian 11 root from {mirror}: {last}"
        shutil.rmtree(root, ignore_errors=True)
        making.rename(root)
        return root, None


def glibc_version(root):
    banner = subprocess.run(["chroot", root, "/lib/x86_64-linux-gnu/libc.so.6"],
                            capture_output=True, text=True).stdout
    found = re.search(r"release version (\d+)\.(\d+)", banner)
    return tuple(int(part) for part in found.groups()) if found else None


def mcp_session(examples):
    """Lines for onsetra-mcp: the handshake, the listings and both tools on
    every example, given as its text."""
    messages = [
        {"id": 0, "method": "initialize", "params": {
            "protocolVersion": "2025-11-25", "capabilities": {},
            "clientInfo": {"name": "old-system", "version": "1"}}},
        {"method": "notifications/initialized"},
        {"id": 1, "method": "tools/list"},
        {"id": 2, "method": "prompts/list"},
        {"id": 3, "method": "resources/list"},
    ]
    for example in examples:
        text = example.read_text()
        for tool, arguments in [("prepare_work_package", {"input_xml": text}),
                                ("prepare_work_package", {"input_xml": text, "continue_if_established": True}),
                                ("check_onsetra_input", {"input_xml": text})]:
            messages.append({"id": len(messages), "method": "tools/call",
                             "params": {"name": tool, "arguments": arguments}})
    return "".join(json.dumps({"jsonrpc": "2.0", **m}) + "\n" for m in messages).encode()


def outcome(run):
    return run.returncode, run.stdout, run.stderr


def main(archive, reference_build, source, cache):
    failures = []
    for texts, mirror in MIRROR_CASES:
        if sources_mirror(texts) != mirror:
            failures.append(f"mirror case {texts!r}: expected {mirror}, got {sources_mirror(texts)}")
    if failures:
        print("\n".join(f"FAILED: {f}" for f in failures))
        return 1

    if subprocess.run(["id", "-u"], capture_output=True, text=True).stdout.strip() != "0":
        print("the older-system test needs root, for mmdebstrap and chroot")
        return SKIP
    if not shutil.which("mmdebstrap"):
        print("the older-system test needs mmdebstrap (scripts/install-deps.sh installs it)")
        return SKIP
    root, reason = made_root(Path(cache))
    if root is None:
        print(reason)
        return SKIP

    glibc = glibc_version(root)
    if glibc is None or glibc > NEWEST_GLIBC_WITHOUT_2_34:
        print(f"FAILED: the root's glibc is {glibc}, not older than 2.34")
        return 1

    source = Path(source)
    reference = Path(reference_build)
    name = Path(archive).name.removesuffix(".tar.gz")
    opt = root / "opt"
    shutil.rmtree(opt, ignore_errors=True)
    opt.mkdir()
    with tarfile.open(archive) as packed:
        packed.extractall(opt, **({"filter": "tar"} if hasattr(tarfile, "tar_filter") else {}))
    inside = f"/opt/{name}"

    # The build's dynamic tool cannot start there.
    shutil.copy(reference / "onsetra-cli", opt / "dynamic-onsetra-cli")
    dynamic = subprocess.run(["chroot", root, "/opt/dynamic-onsetra-cli", "--version"],
                             capture_output=True, text=True)
    if dynamic.returncode == 0:
        failures.append("the build's dynamic onsetra-cli starts in the Debian 11 root: it proves nothing")

    examples = sorted(source.glob("examples/*.xml"))
    compared = 0
    for example in examples:
        for args in ([example.name], ["--continue", example.name], ["--check", example.name], ["-"]):
            given = example.read_bytes() if args == ["-"] else None
            old = subprocess.run(["chroot", root, "sh", "-c", f'cd {inside}/examples && exec ../onsetra-cli "$@"',
                                  "onsetra-cli", *args], input=given, capture_output=True, timeout=60)
            built = subprocess.run([reference / "onsetra-cli", *args], cwd=source / "examples",
                                   input=given, capture_output=True, timeout=60)
            compared += 1
            if outcome(old) != outcome(built):
                failures.append(f"onsetra-cli {' '.join(args)}: {outcome(old)[0]} on Debian 11, "
                                f"{outcome(built)[0]} from the build, or different bytes")

    session = mcp_session(examples)
    old = subprocess.run(["chroot", root, f"{inside}/onsetra-mcp"], input=session, capture_output=True,
                         timeout=120)
    built = subprocess.run([reference / "onsetra-mcp"], input=session, capture_output=True, timeout=120)
    if outcome(old) != outcome(built) or old.returncode != 0:
        failures.append("onsetra-mcp's session on Debian 11 differs from the build's")

    for failure in failures:
        print("FAILED:", failure)
    print(f"Debian 11 root (glibc {glibc[0]}.{glibc[1]}): {compared} onsetra-cli runs and one "
          f"onsetra-mcp session over {len(examples)} examples {'as the build' if not failures else 'differ'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

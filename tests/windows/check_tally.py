"""Checks that go on after a failure, for the scripts that read back a whole
build or run: every check is counted, every failure kept in the words of what
was expected, and the script ends by listing the failures under a tally."""

failures = []
checks = 0


def check(condition, what):
    global checks
    checks += 1
    if not condition:
        failures.append(what)


def report():
    """Prints the failures and the tally; returns the script's exit status."""
    for failure in failures:
        print("FAILED:", failure)
    print(f"{checks - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0

#!/usr/bin/env python3
"""Holds the published schemas to the program.

    schema_test.py GROUP --source DIR --cli PATH [--generator PATH]

GROUP is one of:
  documents      every example, seed and regression input: the schema accepts
                 a document only if the program does, and every example (and
                 every document written from an input object) that the program
                 accepts is valid
  generated      the generator's documents are valid, and so are their packages
  packages       golden packages and every package the program writes for an
                 accepted input are valid against the package schema
  near_misses    documents one small fault away from valid: the program
                 refuses each one and so does the schema
  lenient        documents the program takes but the schema refuses: the
                 schema stays stricter than the program
  mutations      seeded random small edits of the examples: whatever the
                 schema accepts among them, the program accepts too
  annotations    every element and attribute both schemas declare is documented
  location_hint
                 xsi:noNamespaceSchemaLocation on the root is accepted and
                 changes nothing in the package
  starter        the starter document of --init is valid, the program accepts
                 it and its package is valid
"""

import argparse
import pathlib
import random
import xml.etree.ElementTree as ElementTree
import subprocess
import sys
import tempfile

XSI = 'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"'
NBSP, IDEOGRAPHIC_SPACE, EM_SPACE = "\u00a0", "\u3000", "\u2003"

# Every case edits examples/uncertain.xml: (name, text to find, replacement,
# and any further (text to find, replacement) pairs applied after it). Each
# text to find must occur; only its first occurrence is replaced.
NEAR_MISSES = [
    ("version with a trailing space", 'version="1.2"', 'version="1.2 "'),
    ("version 1.20", 'version="1.2"', 'version="1.20"'),
    ("a version in another namespace before the version",
     'version="1.2"', 'xmlns:v="urn:example" v:version="9" version="1.2"'),
    ("root named onsetra_package", "onsetra_input", "onsetra_package",
     ("</onsetra_input>", "</onsetra_package>")),
    ("missing block", "  <known_constraints/>\n", ""),
    ("duplicate block", "  <known_constraints/>\n", "  <known_constraints/>\n  <known_constraints/>\n"),
    ("executor in lower case", "<executor>CODEX</executor>", "<executor>codex</executor>"),
    ("user_intent of only white space", "<user_intent>Offline mode", "<user_intent> \n</user_intent><!--"),
    ("current_state of ideographic spaces",
     "<current_state>The field app", f"<current_state>{IDEOGRAPHIC_SPACE * 2}</current_state><!--"),
    ("evidence id with a space before it", 'id="E1"', 'id=" E1"'),
    ("evidence id with a lower-case e", 'id="E1"', 'id="e1"'),
    ("evidence id E alone", 'id="E1"', 'id="E"'),
    ("evidence id with a trailing letter", 'id="E1"', 'id="E1a"'),
    ("evidence id with a non-ASCII digit", 'id="E1"', 'id="E\u0661"'),
    ("duplicate evidence id", 'id="E2"', 'id="E1"'),
    ("fact type with a capital", 'type="capability"', 'type="Capability"'),
    ("fact type with a space before it", 'type="capability"', 'type=" capability"'),
    ("fact without a type", ' type="capability"', ""),
    ("fact with an xsi:type before its type",
     '<fact id="E1" type="capability">',
     f'<fact {XSI} xmlns:xs="http://www.w3.org/2001/XMLSchema" xsi:type="xs:string" id="E1" type="capability">'),
    ("state in lower case", "<state>WORKING</state>", "<state>working</state>"),
    ("subject of only no-break spaces",
     "<subject>Online inspection sync</subject>", f"<subject>{NBSP * 3}</subject>"),
    ("subject that is empty", "<subject>Online inspection sync</subject>", "<subject/>"),
    ("fact without a location", "      <location>app/sync/</location>\n", ""),
    ("element other than fact in known_evidence", "  </known_evidence>", "    <note>x</note>\n  </known_evidence>"),
    ("target_ref naming no fact", 'target_ref="E2"', 'target_ref="E9"'),
    ("target_ref with a trailing space", 'target_ref="E2"', 'target_ref="E2 "'),
    ("target_ref naming an unknown", 'target_ref="E2"', 'target_ref="U1"'),
    ("unknown with an evidence id", 'id="U1"', 'id="E1"'),
    ("duplicate unknown id", 'id="U2"', 'id="U1"'),
    ("unknown detail of em spaces",
     "<detail>What happens", f"<detail>{EM_SPACE}</detail><!--"),
    ("unknown without a subject", "      <subject>Conflict handling</subject>\n", ""),
]

# Edits of tests/golden/uncertain.package.xml that no package of the program
# has, each of which the package schema refuses.
PACKAGE_NEAR_MISSES = [
    ("another version", '<onsetra_package version="1.0"', '<onsetra_package version="1.1"'),
    ("objective of only no-break spaces", "<objective>Offline mode", f"<objective>{NBSP}</objective><!--"),
    ("no work unit", "<work_unit>", "<!--"),
    ("fields out of order", "  <relevant_assets>", "  <allowed_scope/>\n  <relevant_assets>"),
    ("an asset outside the asset list", "  <constraints>", "  <asset>x</asset>\n  <constraints>"),
    ("an attribute on a field", "<acceptance>", '<acceptance lang="en">'),
]

# What the random edits insert. Comments and name characters beyond ASCII are
# left out on purpose: a comment inside a text, and a processing instruction
# or namespace prefix named with such characters, are rules the schema cannot
# see (the near misses hold non-ASCII digits in ids).
INSERTIONS = [" ", "\t", "\n", NBSP, IDEOGRAPHIC_SPACE, "\u0085", "x", "E", "U", "1",
              "&#xA0;", "&amp;", "<![CDATA[ ]]>", "<![CDATA[y]]>", "_"]


def mutate(text, rng):
    """One small random edit of `text`."""
    lines = text.split("\n")
    operation = rng.randrange(6)
    if operation == 0 and len(lines) > 2:
        del lines[rng.randrange(1, len(lines))]
    elif operation == 1:
        at = rng.randrange(1, len(lines))
        lines.insert(at, lines[at])
    elif operation == 2 and len(lines) > 3:
        at = rng.randrange(1, len(lines) - 1)
        lines[at], lines[at + 1] = lines[at + 1], lines[at]
    else:
        at = rng.randrange(len(text))
        if operation == 3:
            return text[:at] + rng.choice(INSERTIONS) + text[at:]
        if operation == 4:
            return text[:at] + text[at + 1:]
        return text[:at] + text[at:].swapcase()[:1] + text[at + 1:]
    return "\n".join(lines)


# Documents the program takes although the schema refuses them.
LENIENT = [
    ("root in a namespace", "<onsetra_input ", '<o:onsetra_input xmlns:o="urn:example" ',
     ("</onsetra_input>", "</o:onsetra_input>")),
    ("no-break space after the state word", "<state>WORKING</state>", f"<state>WORKING{NBSP}</state>"),
    ("detail inside a fact", "      <location>app/sync/</location>\n",
     "      <location>app/sync/</location>\n      <detail>extra</detail>\n"),
    ("unknown attribute on the root", 'version="1.2"', 'version="1.2" lang="en"'),
    ("blocks out of order", "  <known_constraints/>\n", "",
     ("  <target>", "  <known_constraints/>\n  <target>")),
]


class Checker:
    def __init__(self, args, work):
        self.source = pathlib.Path(args.source).resolve()
        self.cli = args.cli
        self.generator = args.generator
        self.work = pathlib.Path(work)
        self.input_schema = self.source / "schemas" / "onsetra-input-1.2.xsd"
        self.package_schema = self.source / "schemas" / "onsetra-package-1.0.xsd"
        self.failures = []
        self.count = 0

    def check(self, condition, what):
        self.count += 1
        if not condition:
            self.failures.append(what)
            print(f"FAIL: {what}")

    def valid(self, schema, path):
        done = subprocess.run(["xmllint", "--noout", "--nonet", "--schema", str(schema), str(path)],
                              capture_output=True, text=True, errors="replace")
        # 1: not well-formed, 3: not valid; anything else is a broken set-up.
        if done.returncode not in (0, 1, 3):
            sys.exit(f"xmllint failed on {path}: {done.stderr}")
        return done.returncode == 0

    def run_cli(self, path):
        """The program's exit status and package for `path` (--continue: an
        established target gives its package too)."""
        done = subprocess.run([self.cli, "--continue", str(path)], capture_output=True)
        return done.returncode, done.stdout

    def write(self, name, text):
        path = self.work / name
        path.write_bytes(text.encode("utf-8") if isinstance(text, str) else text)
        return path

    def edited(self, name, find, replace, base_file="examples/uncertain.xml", also=()):
        text = (self.source / base_file).read_text(encoding="utf-8")
        for find, replace in ((find, replace), *also):
            if find not in text:
                sys.exit(f"case '{name}': '{find}' does not occur in the document")
            text = text.replace(find, replace, 1)
            if replace.endswith("<!--"):
                # The rest of the original text, up to its end tag, becomes a comment.
                end_tag = "</" + find[1:find.index(">")] + ">"
                text = text.replace(end_tag, "-->", 1)
        return self.write("case.xml", text)

    def check_package(self, package, what):
        path = self.write("package.xml", package)
        self.check(self.valid(self.package_schema, path), f"package of {what} is valid")

    # Groups ----------------------------------------------------------------

    def documents(self):
        # The examples, and the documents the agent server writes from input objects.
        inputs = sorted((self.source / "examples").glob("*.xml")) + sorted(
            (self.source / "tests" / "mcp" / "written").glob("*.xml"))
        others = sorted((self.source / "fuzz" / "seeds").glob("*.xml")) + sorted(
            (self.source / "tests" / "regressions").glob("*.xml"))
        for path in inputs + others:
            status, _ = self.run_cli(path)
            accepted = status == 0
            schema_valid = self.valid(self.input_schema, path)
            if schema_valid:
                self.check(accepted, f"{path.name}: the schema accepts it, so the program must")
            if path in inputs:
                expected = not path.name.startswith("invalid-")
                self.check(accepted == expected, f"{path.name}: program accepts: {expected}")
                self.check(schema_valid == expected, f"{path.name}: schema accepts: {expected}")

    def generated(self):
        if not self.generator:
            sys.exit("no generator given")
        kinds = ["established", "restore-connection", "new-increment", "uncertain"]
        for kind in kinds:
            for facts, seed in [(1, 1), (7, 2), (500, 3)]:
                path = self.work / f"{kind}-{facts}.xml"
                subprocess.run([self.generator, "--facts", str(facts), "--seed", str(seed),
                                "--target", kind, "-o", str(path)], check=True)
                what = f"generated {kind} with {facts} facts"
                self.check(self.valid(self.input_schema, path), f"{what} is valid")
                status, package = self.run_cli(path)
                self.check(status == 0, f"{what}: the program accepts it")
                self.check_package(package, what)

    def packages(self):
        for path in sorted((self.source / "tests" / "golden").glob("*.package.xml")):
            self.check(self.valid(self.package_schema, path), f"golden {path.name} is valid")
        for path in sorted((self.source / "examples").glob("*.xml")) + sorted(
                (self.source / "fuzz" / "seeds").glob("*.xml")):
            status, package = self.run_cli(path)
            if status == 0:
                self.check_package(package, path.name)
        for name, find, replace in PACKAGE_NEAR_MISSES:
            path = self.edited(name, find, replace, "tests/golden/uncertain.package.xml")
            self.check(not self.valid(self.package_schema, path),
                       f"package near miss '{name}': the package schema refuses it")

    def near_misses(self):
        for name, find, replace, *also in NEAR_MISSES:
            path = self.edited(name, find, replace, also=also)
            status, _ = self.run_cli(path)
            self.check(status == 1, f"near miss '{name}': the program refuses it (exit {status})")
            self.check(not self.valid(self.input_schema, path),
                       f"near miss '{name}': the schema refuses it")

    def lenient(self):
        for name, find, replace, *also in LENIENT:
            path = self.edited(name, find, replace, also=also)
            status, _ = self.run_cli(path)
            self.check(status == 0, f"lenient '{name}': the program accepts it (exit {status})")
            self.check(not self.valid(self.input_schema, path),
                       f"lenient '{name}': the schema refuses it")

    def mutations(self):
        rng = random.Random(20261216)
        examples = [path for path in sorted((self.source / "examples").glob("*.xml"))
                    if not path.name.startswith("invalid-")]
        schema_valid = 0
        for round_number in range(500):
            text = rng.choice(examples).read_text(encoding="utf-8")
            for _ in range(1 + rng.randrange(2)):
                text = mutate(text, rng)
            path = self.write("mutant.xml", text)
            if not self.valid(self.input_schema, path):
                continue
            schema_valid += 1
            status, _ = self.run_cli(path)
            if status != 0:
                (self.work / "mutant.xml").rename(self.work / f"kept-{round_number}.xml")
            self.check(status == 0, f"mutant {round_number} is valid, so the program must accept it:\n{text}")
        print(f"{schema_valid} of 500 mutants were valid")
        self.check(schema_valid >= 50, "enough mutants stay valid to say something")

    def annotations(self):
        xs = "{http://www.w3.org/2001/XMLSchema}"
        for schema in (self.input_schema, self.package_schema):
            root = ElementTree.parse(schema).getroot()
            documentation = root.find(f"{xs}annotation/{xs}documentation")
            self.check(documentation is not None and documentation.text.strip(),
                       f"{schema.name} has a top annotation")
            for kind in ("element", "attribute"):
                for declaration in root.iter(f"{xs}{kind}"):
                    text = declaration.findtext(f"{xs}annotation/{xs}documentation", "").strip()
                    self.check(text.endswith("."),
                               f"{schema.name}: {kind} {declaration.get('name')} is documented")

    def location_hint(self):
        location = f'{XSI} xsi:noNamespaceSchemaLocation="{self.input_schema.as_uri()}"'
        for path in sorted((self.source / "examples").glob("*.xml")):
            if path.name.startswith("invalid-"):
                continue
            text = path.read_text(encoding="utf-8")
            hinted = self.write("hinted.xml", text.replace("<onsetra_input ", f"<onsetra_input {location} ", 1))
            self.check(self.valid(self.input_schema, hinted), f"{path.name} with the hint is valid")
            plain_status, plain = self.run_cli(path)
            hinted_status, package = self.run_cli(hinted)
            self.check(hinted_status == plain_status == 0, f"{path.name} with the hint is accepted")
            self.check(package == plain, f"{path.name}: the hint changes nothing in the package")

    def starter(self):
        done = subprocess.run([self.cli, "--init"], capture_output=True, check=True)
        path = self.write("starter.xml", done.stdout)
        self.check(self.valid(self.input_schema, path), "the starter document is valid")
        status, package = self.run_cli(path)
        self.check(status == 0, f"the program accepts the starter document (exit {status})")
        self.check_package(package, "the starter document")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=["documents", "generated", "packages", "near_misses",
                                          "lenient", "mutations", "annotations", "location_hint",
                                          "starter"])
    parser.add_argument("--source", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--generator")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="onsetra-schema-test-") as work:
        checker = Checker(args, work)
        getattr(checker, args.group)()
    if checker.count == 0:
        sys.exit("no check ran")
    print(f"{checker.count - len(checker.failures)} of {checker.count} checks passed")
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())

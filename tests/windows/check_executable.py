#!/usr/bin/env python3
"""Reads a Windows executable's identity back from the built file and checks
it: the console subsystem (the GUI subsystem and the application manifest
with --gui), the imports (Windows' own DLLs only), the version resource (the
project's version, the given description) and the icon group with its sizes.
pefile reads the headers and the resources; objdump and icoutils' wrestool
and icotool read them a second way.
    check_executable.py EXE DESCRIPTION VERSION [--gui]"""
import subprocess
import xml.etree.ElementTree as ElementTree
import sys
import tempfile

import pefile

from check_tally import check, report

# Windows' own DLLs the C and C++ runtimes of mingw-w64 may import.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "advapi32.dll", "user32.dll", "ntdll.dll",
               "ws2_32.dll", "bcrypt.dll", "shell32.dll", "ole32.dll", "shlwapi.dll",
               "gdi32.dll", "dwmapi.dll"}
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
DPI_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
ICON_SIZES = [16, 24, 32, 48, 64, 256]


def version_strings(pe):
    strings = {}
    for info in getattr(pe, "FileInfo", []) or []:
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                for key, value in table.entries.items():
                    strings[key.decode()] = value.decode()
    return strings


def icon_group_sizes(pe):
    """Widths of the entries of every RT_GROUP_ICON (0 stands for 256)."""
    groups = []
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != pefile.RESOURCE_TYPE["RT_GROUP_ICON"]:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                count = int.from_bytes(data[4:6], "little")
                groups.append(sorted(data[6 + 14 * i] or 256 for i in range(count)))
    return groups


def manifests(pe):
    """The texts of every RT_MANIFEST resource, by id."""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != pefile.RESOURCE_TYPE["RT_MANIFEST"]:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                found[name.id] = pe.get_data(language.data.struct.OffsetToData,
                                             language.data.struct.Size)
    return found


def check_manifest(pe, version):
    found = manifests(pe)
    check(list(found) == [1], f"one application manifest with id 1, got ids {list(found)}")
    if 1 not in found:
        return
    root = ElementTree.fromstring(found[1])
    identity = root.find(f"{ASM_V1}assemblyIdentity")
    check(identity is not None and identity.get("version") == version + ".0",
          "the manifest's identity carries the project's version")
    controls = [element.attrib for element in root.iter(f"{ASM_V1}assemblyIdentity")
                if element.get("name") == "Microsoft.Windows.Common-Controls"]
    check(len(controls) == 1 and controls[0].get("version") == "6.0.0.0",
          f"common controls version 6 requested: {controls}")
    awareness = [element.text for element in root.iter(f"{DPI_2016}dpiAwareness")]
    check(awareness == ["PerMonitorV2"], f"per-monitor DPI awareness v2: {awareness}")
    check(root.find(f"{ASM_V3}application") is not None, "the settings under <application>")


def main(exe, description, version, kind="--console"):
    gui = kind == "--gui"
    pe = pefile.PE(exe)
    check(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"], "x86-64 machine")
    subsystem = "IMAGE_SUBSYSTEM_WINDOWS_GUI" if gui else "IMAGE_SUBSYSTEM_WINDOWS_CUI"
    check(pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE[subsystem],
          f"{'GUI' if gui else 'console'} subsystem (pefile)")
    imports = {entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}
    check(imports <= SYSTEM_DLLS, f"imports only Windows' own DLLs, got {sorted(imports)}")

    fixed = pe.VS_FIXEDFILEINFO[0]
    four_parts = tuple(int(part) for part in version.split(".")) + (0,)
    for field in ("FileVersion", "ProductVersion"):
        ms = getattr(fixed, field + "MS")
        ls = getattr(fixed, field + "LS")
        check((ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF) == four_parts,
              f"fixed {field} {four_parts}")
    strings = version_strings(pe)
    expected_strings = {
        "CompanyName": "quillbay",
        "FileDescription": description,
        "ProductName": "Onsetra",
        "FileVersion": version,
        "ProductVersion": version,
    }
    for key, value in expected_strings.items():
        check(strings.get(key) == value, f"{key} = {value!r}, got {strings.get(key)!r}")

    groups = icon_group_sizes(pe)
    check(groups == [ICON_SIZES], f"one icon group of sizes {ICON_SIZES}, got {groups}")

    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True,
                          text=True, check=True).stdout
    marker = "(Windows GUI)" if gui else "(Windows CUI)"
    check(marker in dump, f"{marker} subsystem (objdump)")
    if gui:
        check_manifest(pe, version)

    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["wrestool", "--extract", "--type=group_icon", f"--output={folder}", exe],
                       check=True)
        listing = subprocess.run(f"icotool --list {folder}/*.ico", shell=True, capture_output=True,
                                 text=True, check=True).stdout
        widths = sorted(int(part.split("=")[1]) for line in listing.splitlines()
                        for part in line.split() if part.startswith("--width="))
        check(widths == ICON_SIZES, f"wrestool/icotool icon sizes {ICON_SIZES}, got {widths}")

    return report()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

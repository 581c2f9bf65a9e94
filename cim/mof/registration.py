#!/usr/bin/env python3
"""Writes both provider registrations of the plug-ins from one class list.

    python3 registration.py            rewrites ZKL.reg and
                                       ZKL_PegasusRegistration.mof
    python3 registration.py --check    fails, naming the file, when either
                                       differs from what the list gives, or
                                       when the list and the class
                                       definitions name different classes

The list (ZKL.classes, beside this script) names each plug-in's provider
and library and, under it, the classes it serves with their kinds: every
class that ZKL_*.mof defines and does not mark Abstract.
"""

import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
CLASSES = HERE / "ZKL.classes"
SFCB_REG = HERE / "ZKL.reg"
PEGASUS_MOF = HERE / "ZKL_PegasusRegistration.mof"

NAMESPACE = "root/vrn"
GROUP = "zkl"
KINDS = ("instance", "association", "method", "indication")
# PG_ProviderCapabilities.ProviderType of each kind
PEGASUS_TYPE = {"instance": 2, "association": 3, "indication": 4, "method": 5}
VENDOR = "Brannock-Tiller Company"
VERSION = "03.01.10"


def read_list(text):
    """[(provider, library, [(class, [kind, ...]), ...]), ...] in list order."""
    plugins = []
    seen = set()
    for number, line in enumerate(text.splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        where = f"{CLASSES.name}:{number}"
        if words[0] == "provider":
            if len(words) != 3:
                raise ValueError(f"{where}: provider PROVIDER LIBRARY")
            plugins.append((words[1], words[2], []))
            continue
        if not plugins:
            raise ValueError(f"{where}: a class before the first provider line")
        cls, kinds = words[0], words[1:]
        bad = [k for k in kinds if k not in KINDS]
        if not kinds or bad:
            raise ValueError(f"{where}: kinds of {cls} must be among {', '.join(KINDS)}")
        if cls.lower() in seen:
            raise ValueError(f"{where}: {cls} is listed twice")
        seen.add(cls.lower())
        plugins[-1][2].append((cls, kinds))
    return plugins


def sfcb_registration(plugins):
    out = ["# Provider registration of the ZKL plug-ins for sfcb (providerRegister",
           "# format): one entry per class. Both plug-ins share one provider process",
           f"# (group {GROUP}), as they share libZKLCommon, and are never unloaded.",
           "# Made by registration.py from ZKL.classes: edit the list, not this file.",
           f"# Install with: sfcbstage -n {NAMESPACE} -r ZKL.reg <the MOF files>; sfcbrepos -f",
           "#"]
    for provider, library, classes in plugins:
        out.append(f"# lib{library}.so, provider {provider}")
        for cls, kinds in classes:
            out += [f"[{cls}]",
                    f"   provider: {provider}",
                    f"   location: {library}",
                    f"   type: {' '.join(kinds)}",
                    f"   group: {GROUP}",
                    "   unload: never",
                    f"   namespace: {NAMESPACE}",
                    "#"]
    return "\n".join(out) + "\n"


def pegasus_registration(plugins):
    out = ["// Provider registration of the ZKL plug-ins for OpenPegasus: a provider",
           "// module per plug-in library, its provider and one capability per class.",
           f"// Both modules are in one module group ({GROUP}), so both plug-ins share",
           "// one provider agent process, as they share libZKLCommon.",
           "// Made by registration.py from ZKL.classes: edit the list, not this file.",
           "// Compile into root/PG_InterOp, after the class definitions are in",
           f"// {NAMESPACE}, e.g. cimmof -nroot/PG_InterOp ZKL_PegasusRegistration.mof",
           ""]
    for provider, library, classes in plugins:
        out += ["instance of PG_ProviderModule",
                "{",
                f'    Name = "{library}";',
                f'    Vendor = "{VENDOR}";',
                f'    Version = "{VERSION}";',
                '    InterfaceType = "CMPI";',
                '    InterfaceVersion = "2.0.0";',
                f'    Location = "{library}";',
                f'    ModuleGroupName = "{GROUP}";',
                "};",
                "",
                "instance of PG_Provider",
                "{",
                f'    ProviderModuleName = "{library}";',
                f'    Name = "{provider}";',
                "};",
                ""]
        for cls, kinds in classes:
            types = ", ".join(str(PEGASUS_TYPE[k]) for k in KINDS if k in kinds)
            out += ["instance of PG_ProviderCapabilities",
                    "{",
                    f'    ProviderModuleName = "{library}";',
                    f'    ProviderName = "{provider}";',
                    f'    CapabilityID = "{cls}";',
                    f'    ClassName = "{cls}";',
                    f'    Namespaces = {{"{NAMESPACE}"}};',
                    f"    ProviderType = {{{types}}};",
                    "    SupportedProperties = NULL;",
                    "    SupportedMethods = NULL;",
                    "};",
                    ""]
    return "\n".join(out).rstrip("\n") + "\n"


def defined_classes():
    """The classes ZKL_*.mof define, less the abstract ones."""
    out = set()
    for mof in sorted(HERE.glob("ZKL_*.mof")):
        if mof == PEGASUS_MOF:
            continue
        text = re.sub(r"//[^\n]*", "", mof.read_text())
        start = 0
        for m in re.finditer(r"^class\s+(\w+)\s*(?::\s*\w+\s*)?\{", text, re.M):
            # the qualifier block is what comes between the last class and this one
            qualifiers = text[text.rfind("};", start, m.start()) + 1:m.start()]
            if not re.search(r"[\[,]\s*Abstract\s*[,\]]", qualifiers):
                out.add(m.group(1))
            start = m.end()
    return out


def made():
    plugins = read_list(CLASSES.read_text())
    return {SFCB_REG: sfcb_registration(plugins), PEGASUS_MOF: pegasus_registration(plugins)}


def main(argv):
    if argv not in ([], ["--check"]):
        print(__doc__, file=sys.stderr)
        return 2
    if argv:
        listed = {cls for _, _, classes in read_list(CLASSES.read_text()) for cls, _ in classes}
        defined = defined_classes()
        differ = [f"{what}: {', '.join(sorted(names))}" for what, names in (
            ("defined but not listed", defined - listed),
            ("listed but not defined", listed - defined)) if names]
        if differ:
            print(f"{CLASSES.name} and the class definitions differ: " + "; ".join(differ),
                  file=sys.stderr)
            return 1
    stale = []
    for path, text in made().items():
        if argv:
            if not path.is_file() or path.read_text() != text:
                stale.append(path.name)
        else:
            path.write_text(text)
    if stale:
        print(f"{', '.join(stale)} differ from {CLASSES.name}: run python3 "
              f"cim/mof/{pathlib.Path(__file__).name} and commit the result", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

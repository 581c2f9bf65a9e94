"""Test control of the data-access stand-ins (platform/mra) from Python.

A profile is a directory of record files (sim/hosts/<host>/cim/*.ini, format
in platform/mra/store/MRAStore.h). Tests copy one, point the libraries at it
with ZKL_MRA_DIR, and change records while a provider runs; every change
replaces the file atomically, so a reader sees either the old or the new
records.

    prof = MraProfile.copy_of("default", workdir / "mra")
    env["ZKL_MRA_DIR"] = str(prof.dir)
    prof.set("fan.ini", "fan 3", "FanStatus", 3)        # fan 3 has failed
    prof.fail("fan.ini", "source", "fanMRAFactory")    # no fan source
    prof.fail("fan.ini", "source", "")                 # clear the list

Records are named "type id" as in the file; "source" holds the library-wide
controls (fail = factory/getter names, getFirstData = rc, getNextData = rc);
a record's own "fail" lists getters that fail for it and "rc" makes loading
it return that code.
"""

import os
import pathlib
import shutil

SOURCE_DIR = pathlib.Path(os.environ.get("ZKL_SOURCE_DIR",
                                         pathlib.Path(__file__).resolve().parents[2]))
PROFILES_DIR = SOURCE_DIR / "sim" / "hosts"


def parse(text):
    """[(type, id, [(key, value), ...]), ...] in file order."""
    sections = []
    current = None
    for raw in text.splitlines():
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            head = line[1:-1].strip().split(None, 1)
            current = (head[0], head[1].strip() if len(head) > 1 else "", [])
            sections.append(current)
            continue
        if "=" not in line:
            continue
        key, value = line.split("=", 1)
        if current is None:
            current = _obtain(sections, "source", "")
        current[2].append((key.strip(), value.strip()))
    return sections


def _obtain(sections, kind, ident):
    for s in sections:
        if s[0] == kind and s[1] == ident:
            return s
    s = (kind, ident, [])
    sections.append(s)
    return s


def format_sections(sections):
    out = []
    for kind, ident, entries in sections:
        out.append("[%s]" % (kind + (" " + ident if ident else "")))
        out.extend("%s = %s" % kv for kv in entries)
        out.append("")
    return "\n".join(out)


class MraProfile:
    def __init__(self, directory):
        self.dir = pathlib.Path(directory)

    @classmethod
    def copy_of(cls, profile, directory):
        """Copies sim/hosts/<profile>/cim/*.ini into directory."""
        directory = pathlib.Path(directory)
        directory.mkdir(parents=True, exist_ok=True)
        for f in (PROFILES_DIR / profile / "cim").glob("*.ini"):
            shutil.copyfile(f, directory / f.name)
        return cls(directory)

    def _edit(self, file, change):
        path = self.dir / file
        sections = parse(path.read_text()) if path.exists() else []
        change(sections)
        self.write(file, format_sections(sections))

    def write(self, file, text):
        path = self.dir / file
        tmp = path.with_name(path.name + ".tmp.%d" % os.getpid())
        tmp.write_text(text)
        os.replace(tmp, path)

    @staticmethod
    def _split(record):
        kind, _, ident = record.partition(" ")
        return kind, ident

    def set(self, file, record, key, value):
        def change(sections):
            entries = _obtain(sections, *self._split(record))[2]
            kept = [kv for kv in entries if kv[0] != key]
            pos = next((i for i, kv in enumerate(entries) if kv[0] == key), len(entries))
            entries[:] = kept[:pos] + [(key, str(value))] + kept[pos:]
        self._edit(file, change)

    def remove(self, file, record, key):
        def change(sections):
            entries = _obtain(sections, *self._split(record))[2]
            entries[:] = [kv for kv in entries if kv[0] != key]
        self._edit(file, change)

    def remove_record(self, file, record):
        kind, ident = self._split(record)
        self._edit(file, lambda sections: sections.__setitem__(
            slice(None), [s for s in sections if (s[0], s[1]) != (kind, ident)]))

    def fail(self, file, record, ops):
        """ops: space-separated operation names; "" clears the list."""
        if ops:
            self.set(file, record, "fail", ops)
        else:
            self.remove(file, record, "fail")

    def get(self, file, record, key):
        kind, ident = self._split(record)
        for s in parse((self.dir / file).read_text()):
            if (s[0], s[1]) == (kind, ident):
                for k, v in s[2]:
                    if k == key:
                        return v
        return None

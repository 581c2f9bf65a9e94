"""The two sides the real-server tests compare: the plug-ins in a real CIM
server (sfcb or OpenPegasus), asked with wbemcli, and the same plug-ins in
the test broker (cimbroker), on one host profile. Both answers are brought
to one form:

    path:     (namespace, class, frozenset((key, value), ...)), names lower-case
    instance: (path, {property: value}), null properties left out
    value:    a text, a path for a reference, or a tuple of texts for an array

Host names are dropped from paths (wbemcli prints them in references from
one server and not from the other).
"""

import os
import pathlib
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

from cim_harness import BASE_PLUGIN, FAN_PLUGIN, BrokerSession, broker_command
from mra_profile import MraProfile
import sfcb

NS = "root/vrn"
# The classes each plug-in serves, from the list both registrations are made
# of (cim/mof/ZKL.classes).
sys.path.insert(0, str(sfcb.MOF_DIR))
import registration  # noqa: E402

PLUGINS = registration.read_list(registration.CLASSES.read_text())
PLUGIN_FILES = {"ZKLFan": FAN_PLUGIN, "ZKLBaseServer": BASE_PLUGIN}


def classes_of(provider, kind, but=None):
    return tuple(cls for name, _, classes in PLUGINS if name == provider
                 for cls, kinds in classes if kind in kinds and but not in kinds)


FAN_CLASSES = classes_of("ZKLFan", "instance", but="association")
FAN_ASSOCIATIONS = classes_of("ZKLFan", "association")
BASE_CLASSES = classes_of("ZKLBaseServer", "instance", but="association")
BASE_ASSOCIATIONS = classes_of("ZKLBaseServer", "association")
CLASSES = FAN_CLASSES + FAN_ASSOCIATIONS + BASE_CLASSES + BASE_ASSOCIATIONS
ASSOCIATIONS = FAN_ASSOCIATIONS + BASE_ASSOCIATIONS
INDICATIONS = classes_of("ZKLFan", "indication") + classes_of("ZKLBaseServer", "indication")
# What changes from one answer to the next by itself.
VOLATILE = {"LocalDateTime", "IndicationTime", "EventTime", "IndicationIdentifier"}

# The hypervisor's own identity, which the base server reads from root/cimv2.
HYPERVISOR = [("alt", "VMware ESXi 5.5.0 Alt Boot Bank", "20200101000000.000000+000"),
              ("esx", "VMware ESXi 5.5.0", "20131202121512.000000+000")]
HYPERVISOR_MOF = """
[Description("The hypervisor's software identity (stand-in of the host's own class).")]
class VMware_HypervisorSoftwareIdentity {
    [Key] string InstanceID;
    string ElementName;
    datetime LastStartTime;
};
"""


# ------------------------------------------------------------------ paths

def _skip_ws(s, i):
    while i < len(s) and s[i] in " \t":
        i += 1
    return i


def _quoted(s, i):
    """The text of the quoted string starting at s[i] and the index after it."""
    assert s[i] == '"', s[i:]
    out = []
    i += 1
    while s[i] != '"':
        if s[i] == "\\" and i + 1 < len(s):
            i += 1
        out.append(s[i])
        i += 1
    return "".join(out), i + 1


# An optional host ("//host/", wbemcli's "host/" or "host:port/"), then the
# namespace and the class. Where it prints a host in a reference, wbemcli
# leaves out the ":" after the namespace ("vm/root/vrnZKL_Fan.DeviceID=..."),
# so the namespaces are named.
HOST = r"(?://[^/]*/|[\w.-]+(?::\d+)?/(?=root/))?"
NAMESPACE = r"(root/(?:vrn|cimv2|interop|PG_InterOp))(?::|(?=[A-Z]))"
PATH_HEAD = re.compile(HOST + NAMESPACE + r"(\w+)")
NESTED = re.compile(HOST + NAMESPACE + r"\w+\.\w+=")


def parse_path(s, i=0, mode="top"):
    """Parses a path at s[i]: wbemcli's (host:port/ns:C.k="v",r=ns:C.k="v")
    or the test broker's (//host/ns:C.k="v",r=<//host/ns:C.k="v">).
    In wbemcli's form a reference value is not bracketed; its keys are all
    strings, so its key list ends at the first key whose value is not
    quoted. Returns the path and the index after it."""
    m = PATH_HEAD.match(s, i)
    assert m, f"no path at {s[i:i + 80]!r}"
    ns, cls = m.group(1), m.group(2)
    i = m.end()
    keys = []
    if i < len(s) and s[i] == ".":
        i += 1
        while True:
            k = re.match(r"(\w+)=", s[i:])
            assert k, f"no key at {s[i:i + 80]!r}"
            name = k.group(1)
            i += k.end()
            if s[i] == '"':
                value, i = _quoted(s, i)
            elif s[i] == "<":
                value, i = parse_path(s, i + 1, "angle")
                assert s[i] == ">"
                i += 1
            elif NESTED.match(s, i):
                value, i = parse_path(s, i, "bare")
            else:
                m2 = re.match(r"[^,\s>]*", s[i:])
                value = m2.group(0)
                i += m2.end()
            keys.append((name.lower(), value))
            if i < len(s) and s[i] == ",":
                if mode == "bare" and not re.match(r',\w+="', s[i:]):
                    break
                i += 1
                continue
            break
    return (ns.lower(), cls.lower(), frozenset(keys)), i


def path_of(text):
    p, i = parse_path(text.strip())
    assert text.strip()[i:].strip() == "", f"trailing text after path: {text!r}"
    return p


def show(path):
    ns, cls, keys = path
    parts = []
    for k, v in sorted(keys):
        parts.append(f"{k}=<{show(v)}>" if isinstance(v, tuple) else f'{k}="{v}"')
    return f"{ns}:{cls}." + ",".join(parts)


# ---------------------------------------------------------------- wbemcli

def _split_list(text):
    """The elements of a wbemcli array value: "a","b" or 1,2."""
    out = []
    i = 0
    while i < len(text):
        if text[i] == '"':
            v, i = _quoted(text, i)
        else:
            j = text.find(",", i)
            j = len(text) if j < 0 else j
            v, i = text[i:j], j
        out.append(v)
        if i < len(text):
            assert text[i] == ",", text[i:]
            i += 1
    return tuple(out)


def wbem_value(text, ptype, is_array):
    if text == "":
        return None
    if ptype == "reference":
        return path_of(text)
    if is_array:
        return _split_list(text)
    if text.startswith('"'):
        return _quoted(text, 0)[0]
    return text


def parse_instances(text, schema):
    """Instances of wbemcli's -nl output (ei, gi, ai, ri). schema gives
    {class lower-case: {property: (type, is_array)}}."""
    out = []
    current = None
    props = None
    lines = text.split("\n")
    for line in lines:
        if current is None:
            if line.strip():
                current = path_of(line)
                props = {}
                last = None
            continue
        m = re.match(r"-(\w+)=(.*)$", line)
        if m and m.group(1) in schema[current[1]]:
            last = m.group(1)
            props[last] = m.group(2)
        elif line == "" and (last is None or _closed(props[last])):
            out.append(_typed(current, props, schema))
            current = None
        else:
            props[last] += "\n" + line
    if current is not None:
        out.append(_typed(current, props, schema))
    return out


def _closed(raw):
    """Whether a raw value is complete (multi-line strings continue)."""
    if not raw.startswith('"'):
        return True
    try:
        _split_list(raw)
        return True
    except (AssertionError, IndexError):
        return False


def _typed(path, raw, schema):
    types = schema[path[1]]
    props = {}
    for name, text in raw.items():
        ptype, is_array = types[name]
        v = wbem_value(text.rstrip(" ") if not text.startswith('"') else text, ptype, is_array)
        if v is not None:
            props[name] = v
    return path, props


def parse_paths(text):
    return [path_of(l) for l in text.split("\n") if l.strip()]


def raw_paths(text):
    """The paths of wbemcli's ein output as it prints them, less host:port."""
    return [re.sub(r"^[\w.-]+(?::\d+)?/(?=root/)", "", l.strip())
            for l in text.split("\n") if l.strip()]


def local(path_text):
    """A path text less its host ("//host/ns:C.k=..." gives "ns:C.k=...")."""
    return re.sub(r"^//[^/]*/", "", path_text)


# ------------------------------------------------------------ class texts

MOF_FILES = [sfcb.MOF_DIR / m for m in sfcb.ZKL_MOFS]


def declared_properties(texts):
    """{class: [property, ...]} declared in the bodies of the classes of MOF
    texts (methods and qualifiers left out)."""
    out = {}
    for text in texts:
        text = re.sub(r"//[^\n]*", "", text)
        for m in re.finditer(r"class\s+(\w+)\s*(?::\s*\w+)?\s*\{(.*?)\n\};", text, re.S):
            body = re.sub(r"\[[^\[\]]*(?:\[[^\]]*\][^\[\]]*)*\]", "", m.group(2))
            names = []
            for decl in body.split(";"):
                decl = decl.strip()
                if not decl or "(" in decl:
                    continue
                names.append(re.match(r".*?(\w+)\s*(?:\[\])?\s*(?:=.*)?$", decl, re.S).group(1))
            out[m.group(1)] = names
    return out


MOF_CLASSES = declared_properties(f.read_text() for f in MOF_FILES)


def class_schema(server, cls):
    """{property: (type, is_array)} of a class as the server holds it, and
    {property: value} of the default values it declares (values in the
    form of this module)."""
    done = server.wbemcli("gc", f"{NS}:{cls}", options=["-dx"], check=False)
    out = done.stdout + done.stderr
    assert done.returncode == 0, out
    xml = out[out.index("From server: <?xml"):].split("From server: ", 1)[1]
    xml = xml[:xml.index("</CIM>") + len("</CIM>")]
    root = ET.fromstring(xml)
    props = {}
    defaults = {}
    for p in root.iter():
        if p.tag == "PROPERTY":
            props[p.get("NAME")] = (p.get("TYPE"), False)
            v = p.find("VALUE")
            if v is not None:
                defaults[p.get("NAME")] = _xml_scalar(p.get("TYPE"), v.text or "")
        elif p.tag == "PROPERTY.ARRAY":
            props[p.get("NAME")] = (p.get("TYPE"), True)
            v = p.find("VALUE.ARRAY")
            if v is not None:
                defaults[p.get("NAME")] = tuple(_xml_scalar(p.get("TYPE"), e.text or "")
                                                for e in v.findall("VALUE"))
        elif p.tag == "PROPERTY.REFERENCE":
            props[p.get("NAME")] = ("reference", False)
    return props, defaults


def _xml_scalar(ptype, text):
    return text.upper() if ptype == "boolean" else text


# ----------------------------------------------------------------- broker

def broker_config():
    """The plug-ins registered as in the servers (methods go with instances)."""
    lines = []
    for provider, _, _ in PLUGINS:
        lines.append(f"plugin {provider} {PLUGIN_FILES[provider]}")
        for kind in ("instance", "association", "indication"):
            lines.append(f"{kind} {provider} {NS} " + " ".join(classes_of(provider, kind)))
    for iid, name, start in HYPERVISOR:
        lines.append(f'standin-instance root/cimv2:VMware_HypervisorSoftwareIdentity.InstanceID='
                     f'"{iid}" ElementName="{name}" LastStartTime=datetime:{start}')
    return "\n".join(lines) + "\n"


def broker_value(v):
    t = v["type"]
    val = v["value"]
    if val is None:
        return None
    if t == "ref":
        return path_of(val)
    if t.endswith("[]"):
        return tuple(_scalar(t[:-2], x) for x in val)
    return _scalar(t, val)


def _scalar(t, x):
    if t == "boolean":
        return "TRUE" if x else "FALSE"
    return str(x)


class BrokerSide(BrokerSession):
    """The test broker in one process, fed one command at a time, with its own
    copy of the profile under the given directory. A server that completes
    every instance from its class sets `defaults` (class -> {property:
    value}); the broker's instances are then completed the same way."""

    defaults = None

    def __init__(self, workdir, profile):
        workdir = pathlib.Path(workdir)
        workdir.mkdir(parents=True, exist_ok=True)
        self.profile = MraProfile.copy_of(profile, workdir / "mra")
        (workdir / "broker.conf").write_text(broker_config())
        env = dict(os.environ, ZKL_MRA_DIR=str(self.profile.dir))
        self.log_file = workdir / "broker.log"
        self.proc = subprocess.Popen(
            broker_command(workdir / "broker.conf", self.log_file),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, errors="replace", env=env)

    def instances(self, command):
        out = []
        for item in self.ok(command)["items"]:
            path = path_of(item["path"])
            props = {k: broker_value(v) for k, v in item["properties"].items()}
            props = {k: v for k, v in props.items() if v is not None}
            if self.defaults is not None:
                props = dict(self.defaults(path[1]), **props)
            out.append((path, props))
        return out

    def paths(self, command):
        return [path_of(item["path"]) for item in self.ok(command)["items"]]

    def references(self, command):
        """The reference property texts (less host) of the instances."""
        out = set()
        for item in self.ok(command)["items"]:
            for v in item["properties"].values():
                if v["type"] == "ref" and v["value"] is not None:
                    out.add(local(v["value"]))
        return out

    def indications(self):
        out = []
        for item in self.ok("indications")["items"]:
            ind = item["indication"]
            out.append({k: broker_value(v) for k, v in ind["properties"].items()})
        return out

    def close(self):
        super().close(codes=None)


def hypervisor_instances(server):
    for iid, name, start in HYPERVISOR:
        server.wbemcli("ci", f'root/cimv2:VMware_HypervisorSoftwareIdentity.InstanceID="{iid}"',
                       f'InstanceID="{iid}",ElementName="{name}",LastStartTime={start}')


def without(props, names):
    return {k: v for k, v in props.items() if k not in names}


def by_path(instances, drop=VOLATILE):
    return {p: without(props, drop) for p, props in instances}

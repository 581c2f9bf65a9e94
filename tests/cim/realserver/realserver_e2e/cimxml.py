"""CIM-XML requests that wbemcli cannot write: those whose object path has
reference keys (getInstance of an association, deleteInstance of a
subscription). Paths and instances are in the form of sides.py; a request
path's names may be lower-case, as CIM names are case-insensitive."""

import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET


class CimError(RuntimeError):
    def __init__(self, code, description):
        super().__init__(f"({code}) {description}")
        self.code = code
        self.description = description


def namespace_xml(ns):
    return "".join(f'<NAMESPACE NAME="{n}"/>' for n in ns.split("/"))


def _text(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def instancename_xml(path):
    _, cls, keys = path
    out = f'<INSTANCENAME CLASSNAME="{cls}">'
    for k, v in sorted(keys):
        if isinstance(v, tuple):
            body = reference_xml(v)
        else:
            body = f'<KEYVALUE VALUETYPE="string">{_text(v)}</KEYVALUE>'
        out += f'<KEYBINDING NAME="{k}">{body}</KEYBINDING>'
    return out + "</INSTANCENAME>"


def reference_xml(path):
    return ('<VALUE.REFERENCE><INSTANCEPATH><NAMESPACEPATH><HOST>localhost</HOST>'
            f'<LOCALNAMESPACEPATH>{namespace_xml(path[0])}</LOCALNAMESPACEPATH>'
            f'</NAMESPACEPATH>{instancename_xml(path)}</INSTANCEPATH></VALUE.REFERENCE>')


def call(server, method, namespace, params):
    """One intrinsic method call; the IMETHODRESPONSE element, or CimError."""
    body = ('<?xml version="1.0" encoding="utf-8"?><CIM CIMVERSION="2.0" DTDVERSION="2.0">'
            '<MESSAGE ID="1" PROTOCOLVERSION="1.0"><SIMPLEREQ>'
            f'<IMETHODCALL NAME="{method}"><LOCALNAMESPACEPATH>{namespace_xml(namespace)}'
            f'</LOCALNAMESPACEPATH>{params}</IMETHODCALL></SIMPLEREQ></MESSAGE></CIM>')
    req = urllib.request.Request(
        f"http://localhost:{server.port}/cimom", data=body.encode(),
        headers={"Content-Type": 'application/xml; charset="utf-8"',
                 "CIMOperation": "MethodCall", "CIMMethod": method,
                 "CIMObject": urllib.parse.quote(namespace, safe="")})
    with urllib.request.urlopen(req, timeout=60) as r:
        root = ET.fromstring(r.read())
    response = root.find(".//IMETHODRESPONSE")
    error = response.find("ERROR")
    if error is not None:
        raise CimError(int(error.get("CODE")), error.get("DESCRIPTION") or "")
    return response


def path_of(elem):
    """A path of an INSTANCEPATH, LOCALINSTANCEPATH or INSTANCENAME."""
    ns = ""
    local = elem.find(".//LOCALNAMESPACEPATH")
    if local is not None:
        ns = "/".join(n.get("NAME") for n in local.findall("NAMESPACE"))
    name = elem if elem.tag == "INSTANCENAME" else elem.find("INSTANCENAME")
    keys = []
    for kb in name.findall("KEYBINDING"):
        kv = kb.find("KEYVALUE")
        if kv is not None:
            value = kv.text or ""
        else:
            ref = kb.find("VALUE.REFERENCE")
            value = path_of(ref[0])
        keys.append((kb.get("NAME").lower(), value))
    return ns.lower(), name.get("CLASSNAME").lower(), frozenset(keys)


def _scalar(ptype, text):
    text = text or ""
    return text.upper() if ptype == "boolean" else text


def instance_of(elem):
    """{property: value} of an INSTANCE element, null properties left out."""
    props = {}
    for p in elem:
        name = p.get("NAME")
        if p.tag == "PROPERTY":
            v = p.find("VALUE")
            if v is not None:
                props[name] = _scalar(p.get("TYPE"), v.text)
        elif p.tag == "PROPERTY.ARRAY":
            arr = p.find("VALUE.ARRAY")
            if arr is not None:
                props[name] = tuple("" if e.tag == "VALUE.NULL" else _scalar(p.get("TYPE"), e.text)
                                    for e in arr)
        elif p.tag == "PROPERTY.REFERENCE":
            v = p.find("VALUE.REFERENCE")
            if v is not None:
                props[name] = path_of(v[0])
    return props


def instance_names(server, namespace, cls):
    """[(path, INSTANCENAME element), ...] of enumerateInstanceNames."""
    response = call(server, "EnumerateInstanceNames", namespace,
                    f'<IPARAMVALUE NAME="ClassName"><CLASSNAME NAME="{cls}"/></IPARAMVALUE>')
    found = response.find("IRETURNVALUE")   # OpenPegasus leaves it out of an empty answer
    return [((namespace.lower(),) + path_of(e)[1:], e)
            for e in (found if found is not None else ()) if e.tag == "INSTANCENAME"]


def _name(name):
    """An INSTANCENAME element as text, or the element a path makes."""
    return instancename_xml(name) if isinstance(name, tuple) else ET.tostring(name, "unicode")


def get_instance(server, namespace, name):
    """{property: value} of getInstance on `name` (a path or an
    INSTANCENAME element a server returned)."""
    response = call(server, "GetInstance", namespace,
                    f'<IPARAMVALUE NAME="InstanceName">{_name(name)}</IPARAMVALUE>')
    return instance_of(response.find(".//INSTANCE"))


def delete_instance(server, namespace, name):
    call(server, "DeleteInstance", namespace,
         f'<IPARAMVALUE NAME="InstanceName">{_name(name)}</IPARAMVALUE>')

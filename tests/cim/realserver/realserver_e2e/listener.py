"""A CIM-XML indication listener on loopback, and the interop instances
(filter, handler, subscription) that make a CIM server deliver to it, in
the server's interop namespace (server.interop).

The listener answers each ExportIndication request with an empty
EXPMETHODRESPONSE and keeps the indication as (class name, {property:
value}); values are texts, tuples of texts for arrays (None for a null
element), null properties left out (the form of sides.py).
"""

import http.server
import queue
import threading
import time
import xml.etree.ElementTree as ET

import cimxml


def _value(prop):
    if prop.tag == "PROPERTY":
        v = prop.find("VALUE")
        return None if v is None else (v.text or "")
    if prop.tag == "PROPERTY.ARRAY":
        arr = prop.find("VALUE.ARRAY")
        if arr is None:
            return None
        return tuple(None if e.tag == "VALUE.NULL" else (e.text or "")
                     for e in arr if e.tag in ("VALUE", "VALUE.NULL"))
    return None


def parse_export(body):
    """The indications of one ExportIndication request."""
    root = ET.fromstring(body)
    out = []
    for call in root.iter("EXPMETHODCALL"):
        if call.get("NAME") != "ExportIndication":
            continue
        for inst in call.iter("INSTANCE"):
            props = {}
            for p in inst:
                if p.tag in ("PROPERTY", "PROPERTY.ARRAY"):
                    v = _value(p)
                    if v is not None:
                        props[p.get("NAME")] = v
            out.append((inst.get("CLASSNAME"), props))
    return out


RESPONSE = ('<?xml version="1.0" encoding="utf-8" ?><CIM CIMVERSION="2.0" DTDVERSION="2.0">'
            '<MESSAGE ID="{id}" PROTOCOLVERSION="1.0"><SIMPLEEXPRSP>'
            '<EXPMETHODRESPONSE NAME="ExportIndication"/></SIMPLEEXPRSP></MESSAGE></CIM>')


class Listener:
    def __init__(self):
        self.received = queue.Queue()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                try:
                    msg = ET.fromstring(body).find("MESSAGE")
                    mid = msg.get("ID") if msg is not None else "1"
                    for ind in parse_export(body):
                        outer.received.put(ind)
                except ET.ParseError:
                    mid = "1"
                reply = RESPONSE.format(id=mid).encode()
                self.send_response(200)
                self.send_header("Content-Type", 'application/xml; charset="utf-8"')
                self.send_header("CIMExport", "MethodResponse")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    @property
    def destination(self):
        return f"http://127.0.0.1:{self.port}"

    def wait(self, count, timeout=20):
        """The next `count` indications, in the order they arrived."""
        out = []
        deadline = time.time() + timeout
        while len(out) < count:
            left = deadline - time.time()
            if left <= 0:
                break
            try:
                out.append(self.received.get(timeout=left))
            except queue.Empty:
                break
        return out

    def drain(self, settle=1.0):
        """Whatever arrives within `settle` seconds."""
        out = []
        while True:
            try:
                out.append(self.received.get(timeout=settle))
            except queue.Empty:
                return out

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def _keys(cls, name):
    return (f'SystemCreationClassName="CIM_ComputerSystem",SystemName="localhost",'
            f'CreationClassName="{cls}",Name="{name}"')


def _interop_path(server, cls, name):
    return (server.interop, cls, frozenset(
        (("SystemCreationClassName", "CIM_ComputerSystem"), ("SystemName", "localhost"),
         ("CreationClassName", cls), ("Name", name))))


FILTER = "CIM_IndicationFilter"
HANDLER = "CIM_ListenerDestinationCIMXML"
SUBSCRIPTION = "CIM_IndicationSubscription"


def create_filter(server, name, query, destination, source_namespace="root/vrn"):
    """A filter and a handler, both called `name`."""
    f = FILTER
    server.wbemcli("ci", f"{server.interop}:{f}.{_keys(f, name)}",
                   f'{_keys(f, name)},Query="{query}",QueryLanguage="WQL",'
                   f'SourceNamespace="{source_namespace}"')
    h = HANDLER
    server.wbemcli("ci", f"{server.interop}:{h}.{_keys(h, name)}",
                   f'{_keys(h, name)},Destination="{destination}"')


def subscribe(server, name):
    """The subscription of filter `name` to handler `name`."""
    # wbemcli cannot quote reference keys: the subscription goes as raw CIM-XML
    instance = (f'<INSTANCE CLASSNAME="{SUBSCRIPTION}">'
                f'<PROPERTY.REFERENCE NAME="Filter" REFERENCECLASS="{FILTER}">'
                f'{cimxml.reference_xml(_interop_path(server, FILTER, name))}'
                '</PROPERTY.REFERENCE>'
                '<PROPERTY.REFERENCE NAME="Handler" REFERENCECLASS="CIM_ListenerDestination">'
                f'{cimxml.reference_xml(_interop_path(server, HANDLER, name))}'
                '</PROPERTY.REFERENCE>'
                '<PROPERTY NAME="SubscriptionState" TYPE="uint16"><VALUE>2</VALUE></PROPERTY>'
                '</INSTANCE>')
    try:
        cimxml.call(server, "CreateInstance", server.interop,
                    f'<IPARAMVALUE NAME="NewInstance">{instance}</IPARAMVALUE>')
    except cimxml.CimError as e:
        raise RuntimeError(f"subscription refused: {e}") from None


def unsubscribe(server, name):
    """Deletes the subscriptions of filter `name`, as the server names them."""
    gone = 0
    for path, elem in cimxml.instance_names(server, server.interop, SUBSCRIPTION):
        if dict(dict(path[2])["filter"][2]).get("name") == name:
            cimxml.delete_instance(server, server.interop, elem)
            gone += 1
    assert gone == 1, f"{gone} subscriptions of filter {name}"


def create_subscription(server, name, query, destination, source_namespace="root/vrn"):
    """Filter, handler and subscription, all called `name`."""
    create_filter(server, name, query, destination, source_namespace)
    subscribe(server, name)

// Text input of the test broker: object paths, typed values and the
// configuration lines.
#include "BrokerText.h"

#include "Objects.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace simbroker {

// Needs at least two characters, a quote at each end. A lone quote, or a text quoted at one end
// only, comes back as it is.
std::string unquote(const std::string &text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return text;
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        // The bound keeps the escape from swallowing the closing quote. In "a\" the backslash is
        // the last character inside the quotes, so it is copied and the result is a\.
        if (text[i] == '\\' && i + 2 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// Splits at separators outside quotes and angle brackets; blank separators
// (words) drop empty parts, others keep them.
static std::vector<std::string> splitOutside(const std::string &text, char sep) {
    // With a space as separator, tab, carriage return and newline split as well. So "a  b" gives
    // two words, while "a,,b" split at commas gives three parts with an empty one in the middle.
    const bool blank = sep == ' ';
    std::vector<std::string> parts;
    std::string cur;
    bool inQuote = false;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Inside quotes text is copied as it stands, quotes and backslashes included. The
        // character after a backslash is taken along unseen, so an escaped quote does not end the
        // quoted stretch.
        if (inQuote) {
            cur += c;
            if (c == '\\' && i + 1 < text.size())
                cur += text[++i];
            else if (c == '"')
                inQuote = false;
            continue;
        }
        bool isSep = blank ? (c == ' ' || c == '\t' || c == '\r' || c == '\n') : c == sep;
        // At a depth above 0 the separator belongs to a nested path. The text a=<C.x=1,y=2>,b=3
        // therefore splits into two parts, not three.
        if (isSep && depth == 0) {
            if (!blank || !cur.empty())
                parts.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
        if (c == '"')
            inQuote = true;
        else if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
    }
    // The rest after the last separator is a part too. With a comma, "a," gives "a" and an empty
    // part, and an empty text gives one empty part; callers that want none must test for that
    // first.
    if (!blank || !cur.empty())
        parts.push_back(cur);
    return parts;
}

std::vector<std::string> splitWords(const std::string &line) {
    return splitOutside(line, ' ');
}

// Reads a plain decimal number with at most one sign. Only one of the two results is written: s
// when negative is true, u otherwise, so the caller must choose by that flag.
static bool parseInteger(const std::string &text, long long &s, unsigned long long &u,
                         bool &negative) {
    if (text.empty())
        return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size())
        return false;
    // The digits are checked by hand because strtoll and strtoull would also take leading blanks
    // and stop quietly at trailing text.
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9')
            return false;
    // errno is cleared because the conversions set it only on failure. A value out of range, such
    // as 18446744073709551616, then ends in false.
    errno = 0;
    negative = text[0] == '-';
    if (negative) {
        s = strtoll(text.c_str(), nullptr, 10);
    } else {
        u = strtoull(text.c_str() + i, nullptr, 10);
    }
    return errno == 0;
}

// One key value of a path text.
static bool keyValue(TestBroker &broker, const std::string &text, Value &out, std::string &error) {
    // The form of the text decides the type: quoted is a string, angle brackets a reference, true
    // or false a boolean, digits an integer, and the rest a string. So k=5 is a uint64, k=-5 a
    // sint64 and k="5" a string.
    CMPIValue v;
    memset(&v, 0, sizeof v);
    if (!text.empty() && text[0] == '"') {
        std::string s = unquote(text);
        out = Value::chars(s.c_str());
        return true;
    }
    // A nested path goes back through parsePath, so references may nest. The Value takes its own
    // clone, and the parsed path stays with the current arena.
    if (!text.empty() && text[0] == '<' && text.back() == '>') {
        CMPIObjectPath *p = broker.parsePath(text.substr(1, text.size() - 2), error);
        if (p == nullptr)
            return false;
        v.ref = p;
        out = Value(&v, CMPI_ref);
        return true;
    }
    if (text == "true" || text == "false") {
        v.boolean = text == "true" ? 1 : 0;
        out = Value(&v, CMPI_boolean);
        return true;
    }
    long long s = 0;
    unsigned long long u = 0;
    bool negative = false;
    if (parseInteger(text, s, u, negative)) {
        if (negative)
            v.sint64 = s;
        else
            v.uint64 = u;
        out = Value(&v, negative ? CMPI_sint64 : CMPI_uint64);
        return true;
    }
    out = Value::chars(text.c_str());
    return true;
}

// Takes the text apart from the left: host, namespace, class, keys. For //h/root/cimv2:C.a=1 these
// are h, root/cimv2, C and a=1. The result belongs to the current arena, also when a later key
// fails and null is returned.
CMPIObjectPath *TestBroker::parsePath(const std::string &text, std::string &error) {
    std::string rest = text;
    std::string host;
    if (rest.compare(0, 2, "//") == 0) {
        size_t slash = rest.find('/', 2);
        if (slash == std::string::npos) {
            error = "path with a host but nothing after it: " + text;
            return nullptr;
        }
        host = rest.substr(2, slash - 2);
        rest = rest.substr(slash + 1);
    }
    // A colon ends a namespace only if it comes before the first dot, quote or angle bracket. In
    // C.k="a:b" the dot at 1 precedes the colon at 6, so the namespace stays empty.
    size_t stop = rest.find_first_of(".\"<");
    size_t colon = rest.find(':');
    std::string ns;
    if (colon != std::string::npos && (stop == std::string::npos || colon < stop)) {
        ns = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
    }
    // Without a dot, substr takes the whole rest as the class and the path has no keys.
    size_t dot = rest.find('.');
    std::string cls = rest.substr(0, dot);
    if (cls.empty()) {
        error = "path without a class: " + text;
        return nullptr;
    }
    PathObj *p = newPath(ns, cls);
    p->host = host;
    if (dot == std::string::npos)
        return &p->c;
    // Commas within quotes or brackets stay in their value. A dot with nothing after it gives one
    // empty binding, which is refused as a key without a name.
    for (const std::string &binding : splitOutside(rest.substr(dot + 1), ',')) {
        // The first equals sign divides, so later ones belong to the value. An empty value, as in
        // a=, becomes an empty string.
        size_t eq = binding.find('=');
        if (eq == std::string::npos || eq == 0) {
            error = "key without a name or value: " + binding;
            return nullptr;
        }
        Value value;
        if (!keyValue(*this, binding.substr(eq + 1), value, error))
            return nullptr;
        p->keys.push_back(Entry{binding.substr(0, eq), value});
    }
    return &p->c;
}

namespace {

struct TypeEntry {
    const char *name;
    CMPIType code;
};
// The names accepted before the colon of a typed value, in exactly this spelling. A type that is
// not listed, such as instance, is not seen as a prefix at all.
const TypeEntry typeTable[] = {
    {"boolean", CMPI_boolean}, {"char16", CMPI_char16},     {"real32", CMPI_real32},
    {"real64", CMPI_real64},   {"uint8", CMPI_uint8},       {"uint16", CMPI_uint16},
    {"uint32", CMPI_uint32},   {"uint64", CMPI_uint64},     {"sint8", CMPI_sint8},
    {"sint16", CMPI_sint16},   {"sint32", CMPI_sint32},     {"sint64", CMPI_sint64},
    {"string", CMPI_string},   {"datetime", CMPI_dateTime}, {"ref", CMPI_ref},
};

// On a miss code is left alone. parseTypedValue relies on that to keep its preset string type.
bool typeOf(const std::string &name, CMPIType &code) {
    for (const TypeEntry &t : typeTable)
        if (name == t.name) {
            code = t.code;
            return true;
        }
    return false;
}

// One scalar of a known type from its text.
bool scalar(TestBroker &broker, CMPIType type, const std::string &raw, Value &out,
            std::string &error) {
    // Quotes are taken off for the other types as well as for strings, so uint8:"5" reads the same
    // as uint8:5.
    std::string text = unquote(raw);
    CMPIValue v;
    memset(&v, 0, sizeof v);
    long long s = 0;
    unsigned long long u = 0;
    bool negative = false;
    // Range test for both halves of parseInteger's result. For sint8 the text -129 fails on lo and
    // 128 fails on hi. A lo of 0 marks an unsigned type and refuses a minus sign altogether, even
    // in -0.
    auto integer = [&](long long lo, unsigned long long hi) {
        if (!parseInteger(text, s, u, negative) || (negative && (lo == 0 || s < lo)) ||
            (!negative && u > hi)) {
            error = "not a " + typeName(type) + ": " + text;
            return false;
        }
        return true;
    };
    switch (type) {
    case CMPI_boolean:
        if (text != "true" && text != "false" && text != "1" && text != "0") {
            error = "not a boolean: " + text;
            return false;
        }
        v.boolean = (text == "true" || text == "1") ? 1 : 0;
        break;
    case CMPI_uint8:
        if (!integer(0, 0xFF))
            return false;
        v.uint8 = static_cast<CMPIUint8>(u);
        break;
    // A char16 is given as its code number, not as a character: 65 stands for A. Both types are 16
    // bits wide and share the same bytes of the union.
    case CMPI_char16:
    case CMPI_uint16:
        if (!integer(0, 0xFFFF))
            return false;
        v.uint16 = static_cast<CMPIUint16>(u);
        break;
    case CMPI_uint32:
        if (!integer(0, 0xFFFFFFFFULL))
            return false;
        v.uint32 = static_cast<CMPIUint32>(u);
        break;
    case CMPI_uint64:
        if (!integer(0, ULLONG_MAX))
            return false;
        v.uint64 = u;
        break;
    case CMPI_sint8:
        if (!integer(-128, 127))
            return false;
        v.sint8 = static_cast<CMPISint8>(negative ? s : static_cast<long long>(u));
        break;
    case CMPI_sint16:
        if (!integer(-32768, 32767))
            return false;
        v.sint16 = static_cast<CMPISint16>(negative ? s : static_cast<long long>(u));
        break;
    case CMPI_sint32:
        if (!integer(INT_MIN, INT_MAX))
            return false;
        v.sint32 = static_cast<CMPISint32>(negative ? s : static_cast<long long>(u));
        break;
    case CMPI_sint64:
        if (!integer(LLONG_MIN, LLONG_MAX))
            return false;
        v.sint64 = negative ? s : static_cast<long long>(u);
        break;
    case CMPI_real32:
    case CMPI_real64: {
        char *end = nullptr;
        double d = strtod(text.c_str(), &end);
        // The whole text has to be used up, so 1.5x is refused. The empty text needs its own test
        // because strtod leaves end on the terminator there too.
        if (text.empty() || end == nullptr || *end != '\0') {
            error = "not a number: " + text;
            return false;
        }
        if (type == CMPI_real32)
            v.real32 = static_cast<float>(d);
        else
            v.real64 = d;
        break;
    }
    case CMPI_string:
        // Returns early because Value::chars builds the finished value; the union v is not used
        // for strings.
        out = Value::chars(text.c_str());
        return true;
    case CMPI_dateTime: {
        uint64_t micros;
        bool interval;
        if (!parseDateTime(text, micros, interval)) {
            error = "not a CIM datetime: " + text;
            return false;
        }
        v.dateTime = &newDateTime(micros, interval)->c;
        break;
    }
    case CMPI_ref: {
        std::string p = text;
        // The brackets are optional, so ref:<C.a=1> and ref:C.a=1 name the same path.
        if (p.size() >= 2 && p.front() == '<' && p.back() == '>')
            p = p.substr(1, p.size() - 2);
        v.ref = broker.parsePath(p, error);
        if (v.ref == nullptr)
            return false;
        break;
    }
    default:
        error = "unsupported type " + typeName(type);
        return false;
    }
    // The Value clones what v points to. The datetime or path made above remains the arena's and
    // may go with it.
    out = Value(&v, type);
    return true;
}

} // namespace

// Three forms are understood: uint16:5 is a scalar, uint8[]:1,2 an array and hello a plain string.
// If the part before the colon is no known type, the whole text is the string, so a:b stays a:b.
bool TestBroker::parseTypedValue(TestBroker &broker, const std::string &text, Value &out,
                                 std::string &error) {
    size_t colon = text.find(':');
    CMPIType type = CMPI_string;
    bool array = false;
    std::string body = text;
    if (colon != std::string::npos) {
        std::string name = text.substr(0, colon);
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0) {
            array = true;
            name.resize(name.size() - 2);
        }
        if (typeOf(name, type))
            body = text.substr(colon + 1);
        else
            array = false;
    }
    if (!array)
        return scalar(broker, type, body, out, error);
    // An empty body means an array without elements. Without the test, splitOutside would deliver
    // one empty part and so one element.
    std::vector<std::string> parts;
    if (!body.empty())
        parts = splitOutside(body, ',');
    // The array is given to the arena before it is filled, so leaving at a bad element needs no
    // cleanup.
    ArrayObj *a = new ArrayObj(type, 0);
    currentArena().track(a);
    for (const std::string &part : parts) {
        Value element;
        if (!scalar(broker, type, part, element, error))
            return false;
        a->items.push_back(element);
    }
    CMPIValue v;
    memset(&v, 0, sizeof v);
    v.array = &a->c;
    out = Value(&v, static_cast<CMPIType>(type | CMPI_ARRAY));
    return true;
}

// Stops at the first bad word. Pairs read before it stay in out, so a caller should drop out when
// this returns false.
bool parseNamedValues(TestBroker &broker, const std::vector<std::string> &words, size_t from,
                      NamedValues &out, std::string &error) {
    for (size_t i = from; i < words.size(); ++i) {
        size_t eq = words[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            error = "expected Name=value: " + words[i];
            return false;
        }
        Value v;
        if (!TestBroker::parseTypedValue(broker, words[i].substr(eq + 1), v, error))
            return false;
        out.push_back(std::make_pair(words[i].substr(0, eq), v));
    }
    return true;
}

// ------------------------------------------------------------ configuration

bool TestBroker::configLine(const std::string &line, const std::string &baseDir,
                            std::string &error) {
    // Words are not empty, as splitWords drops empty parts, which makes reading w[0][0] valid.
    // Blank lines and lines starting with # count as success.
    std::vector<std::string> w = splitWords(line);
    if (w.empty() || w[0][0] == '#')
        return true;
    const std::string &cmd = w[0];
    // n counts the command word too: need(3) asks for the command and two arguments.
    auto need = [&](size_t n) {
        if (w.size() < n) {
            error = "too few words in: " + line;
            return false;
        }
        return true;
    };
    if (cmd == "plugin") {
        if (!need(3))
            return false;
        // A relative library path is taken from the configuration file's directory: lib/x.so in
        // /etc/t/b.conf becomes /etc/t/lib/x.so.
        std::string lib = w[2];
        if (!lib.empty() && lib[0] != '/' && !baseDir.empty())
            lib = baseDir + "/" + lib;
        return addPlugin(w[1], lib, error);
    }
    if (cmd == "instance" || cmd == "association" || cmd == "indication") {
        if (!need(4))
            return false;
        // From the fourth word on, each word leads to one registration with the same second and
        // third word. A failure stops the line, but registrations already made stay.
        Kind kind = cmd == "instance" ? INSTANCE : cmd == "association" ? ASSOCIATION : INDICATION;
        for (size_t i = 3; i < w.size(); ++i)
            if (!registerClass(kind, w[1], w[2], w[i], error))
                return false;
        return true;
    }
    if (cmd == "superclass") {
        if (!need(3))
            return false;
        setSuperclass(w[1], w[2]);
        return true;
    }
    if (cmd == "keys") {
        if (!need(3))
            return false;
        declareKeys(w[1], std::vector<std::string>(w.begin() + 2, w.end()));
        return true;
    }
    if (cmd == "null-upcall-elements") {
        setNullFlaggedUpcallElements(true);
        return true;
    }
    if (cmd == "local-loading") {
        setLocalLoading(true);
        return true;
    }
    // Paths and values parsed below land in this scope's arena and end with the function. Whatever
    // is to last longer must be a copy.
    CallScope scope;
    if (cmd == "standin-instance") {
        if (!need(2))
            return false;
        CMPIObjectPath *op = parsePath(w[1], error);
        if (op == nullptr)
            return false;
        PathObj *p = pathOf(op);
        // This instance lives on the stack and in no arena; its destructor frees the path copy and
        // the properties.
        InstObj inst(p);
        inst.props = p->keys; // key properties belong to the instance too
        NamedValues props;
        if (!parseNamedValues(*this, w, 2, props, error))
            return false;
        // A property on the line replaces a key of the same name, compared without case. For C.a=1
        // a=2 the property a is 2 while the path keeps a=1.
        for (auto &nv : props) {
            if (Entry *e = findEntry(inst.props, nv.first.c_str()))
                e->value = nv.second;
            else
                inst.props.push_back(Entry{nv.first, nv.second});
        }
        addStandinInstance(&inst.c);
        return true;
    }
    if (cmd == "standin-method") {
        if (!need(3))
            return false;
        CMPIObjectPath *op = parsePath(w[1], error);
        if (op == nullptr)
            return false;
        // Stays a null value when the line names no return value.
        Value returned;
        if (w.size() > 3 && !parseTypedValue(*this, w[3], returned, error))
            return false;
        PathObj *p = pathOf(op);
        addStandinMethod(p->ns, p->cls, w[2], returned);
        return true;
    }
    if (cmd == "fail") {
        if (!need(5))
            return false;
        char *end = nullptr;
        long rc = strtol(w[4].c_str(), &end, 10);
        // Zero is refused because it means success in CMPI and could not stand for a failure.
        if (end == nullptr || *end != '\0' || rc <= 0) {
            error = "not a return code: " + w[4];
            return false;
        }
        std::string msg;
        // The remaining words are unquoted and joined with single spaces, so runs of blanks
        // survive only inside quotes. With five words the message is empty.
        for (size_t i = 5; i < w.size(); ++i)
            msg += (i > 5 ? " " : "") + unquote(w[i]);
        addFailure(w[1], w[2], w[3], static_cast<CMPIrc>(rc), msg);
        return true;
    }
    error = "unknown configuration line: " + line;
    return false;
}

// Stops at the first bad line and puts path and line number before its error. What earlier lines
// have set up stays in the broker.
bool TestBroker::loadConfigFile(const std::string &path, std::string &error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string dir;
    // A path without a slash leaves dir empty, and then relative library names are passed on
    // unchanged.
    size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        dir = path.substr(0, slash);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!configLine(line, dir, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

} // namespace simbroker

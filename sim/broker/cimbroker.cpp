// cimbroker: the command line of the test CIM broker. Loads the plug-ins
// and stand-ins a configuration names, then runs commands in one process
// (so that provider state and recorded indications carry from one command
// to the next) and prints what a CIM client would see.
#include "BrokerText.h"
#include "TestBroker.h"

#include <Logger.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace simbroker;

namespace {

// Command words come from the arguments or a script, and main hands them one command at a time to
// run, which calls the broker and gathers either a Reply or an error text. Printer turns the
// outcome into text or JSON, and its finish prints and empties the buffers that the other Printer
// methods filled. One broker and one Printer serve the whole process, so configuration has to be
// loaded before the first command, though the config command can add to it later. The exit code is
// 0 when all went well, 2 when options, log, configuration or script could not be used, and 3 when
// at least one command failed.
const char usage[] =
    "usage: cimbroker [--config FILE]... [-e CONFIG-LINE]... [--json] [--log FILE]\n"
    "                 [-c COMMAND]... [--script FILE|-] [COMMAND WORDS...]\n"
    "commands:\n"
    "  ei CLASSPATH                      enumerate instances (namespace:Class)\n"
    "  ein CLASSPATH                     enumerate instance names\n"
    "  gi PATH                           get an instance\n"
    "  a PATH [assocClass=C] [resultClass=C] [role=R] [resultRole=R]   associators\n"
    "  an PATH [same filters]            associator names\n"
    "  r PATH [resultClass=C] [role=R]   references\n"
    "  rn PATH [same filters]            reference names\n"
    "  im PATH METHOD [Name=type:value]...  invoke a method\n"
    "  subscribe NAMESPACE:CLASS         activate an indication filter\n"
    "  unsubscribe NAMESPACE:CLASS       deactivate it\n"
    "  indications                       list the delivered indications\n"
    "  clear-indications                 forget them\n"
    "  calls                             list the method calls routed so far\n"
    "  config CONFIG-LINE                one more configuration line\n"
    "paths: [//host/]namespace:Class.Key=\"text\",Number=5,Ref=<path>\n";

// Collects the output of one command in text or items, depending on json, until finish writes it.
// Nothing reaches stdout before that, because the JSON form puts the status ahead of the items.
struct Printer {
    bool json = false;
    std::string text;  // text output of the current command
    std::string items; // JSON items of the current command

    // Needs a non-null instance, since it calls through the pointer at once; reply checks for null
    // before coming here.
    void instance(const CMPIData &d) {
        const CMPIInstance *inst = d.value.inst;
        if (json) {
            // The comma goes in only when something is already there, so two items a and b become
            // a,b with none leading or trailing.
            items += (items.empty() ? "" : ",") + instanceJson(inst);
            return;
        }
        CMPIStatus st;
        // The path and the property names fetched here are made by the broker during the command
        // and are not released here; they go when the CallScope in run ends.
        CMPIObjectPath *op = inst->ft->getObjectPath(inst, &st);
        text += "instance " + pathText(op) + "\n";
        CMPICount n = inst->ft->getPropertyCount(inst, nullptr);
        for (CMPICount i = 0; i < n; ++i) {
            CMPIString *name = nullptr;
            CMPIData p = inst->ft->getPropertyAt(inst, i, &name, nullptr);
            text += "  " + std::string(name->ft->getCharPtr(name, nullptr)) + " " +
                    typeName(p.type) + " " + std::to_string(p.type) + " " + dataText(p) + "\n";
        }
    }
    void path(const CMPIData &d) {
        if (json)
            items += (items.empty() ? "" : ",") + std::string("{\"path\":") +
                     jsonString(pathText(d.value.ref)) + "}";
        else
            text += "path " + pathText(d.value.ref) + "\n";
    }
    // In JSON the kind becomes the key and the name its value, as in {"out":"Name","data":...}. In
    // text an empty name is dropped along with its space, and the type is shown both by name and
    // by its CMPI number.
    void value(const char *kind, const std::string &name, const CMPIData &d) {
        if (json) {
            items += (items.empty() ? "" : ",") + std::string("{\"") + kind +
                     "\":" + jsonString(name) + ",\"data\":" + dataJson(d) + "}";
            return;
        }
        text += std::string(kind) + (name.empty() ? "" : " " + name) + " " + typeName(d.type) +
                " " + std::to_string(d.type) + " " + dataText(d) + "\n";
    }
    // Items are sorted by their type and not by the request, so a method that returns a reference
    // is shown as a path. Null instances and references go to value, because the other two would
    // follow their pointer.
    void reply(const Reply &r) {
        for (const Value &v : r.items) {
            const CMPIData &d = v.data();
            if (d.type == CMPI_instance && !v.isNull())
                instance(d);
            else if (d.type == CMPI_ref && !v.isNull())
                path(d);
            else
                value("return", "", d);
        }
        for (const auto &o : r.outArgs)
            value("out", o.first, o.second.data());
    }
    // Ends one command and prints it.
    void finish(const std::string &command, CMPIrc rc, const std::string &msg) {
        if (json) {
            std::cout << "{\"command\":" << jsonString(command) << ",\"rc\":" << rc
                      << ",\"msg\":" << jsonString(msg) << ",\"items\":[" << items << "]}\n";
        } else {
            // A rejected command foo gives the line "> foo" and then "status 4 unknown command
            // foo"; the message and its space are left out when empty.
            std::cout << "> " << command << "\n"
                      << text << "status " << rc << (msg.empty() ? "" : " " + msg) << "\n";
        }
        // Flushing after each command lets a program that reads through a pipe see one answer
        // before it sends the next command.
        std::cout.flush();
        // Both buffers are emptied because the same Printer serves the next command, which would
        // otherwise print these items again.
        text.clear();
        items.clear();
    }
};

// Filters of the association commands: name=value words after the path.
bool filters(const std::vector<std::string> &w, std::string f[4], std::string &error) {
    // The order fixes the slots of f that run reads by number: 0 assocClass, 1 resultClass, 2
    // role, 3 resultRole.
    static const char *const names[] = {"assocClass", "resultClass", "role", "resultRole"};
    // Words 0 and 1 are the command and the path. The part before the first '=' must equal a name
    // exactly, case included: role=Antecedent has its '=' at 4 and fills f[2]. A word without '='
    // is refused, and of two words with the same name the later one wins.
    for (size_t i = 2; i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        bool known = false;
        for (int k = 0; k < 4 && eq != std::string::npos; ++k)
            if (w[i].compare(0, eq, names[k]) == 0) {
                f[k] = unquote(w[i].substr(eq + 1));
                known = true;
            }
        if (!known) {
            error = "unknown filter: " + w[i];
            return false;
        }
    }
    return true;
}

// Null tells the broker not to filter, so an empty filter counts as one not given. The result
// points into s, which must outlive the call that uses it.
const char *orNull(const std::string &s) {
    return s.empty() ? nullptr : s.c_str();
}

// Runs one command; false when it failed.
bool run(TestBroker &broker, Printer &out, const std::vector<std::string> &w) {
    // The echoed command is rebuilt from the words with single spaces, so it can differ from the
    // line as typed.
    std::string command;
    for (const std::string &word : w)
        command += (command.empty() ? "" : " ") + word;
    // An empty command prints nothing and counts as a success.
    if (w.empty())
        return true;
    const std::string &c = w[0];
    std::string error;
    Reply reply;
    // Must live until the reply is printed: the path from parsePath and the objects Printer asks
    // for belong to this scope and end with it.
    CallScope scope;
    // Returns null with error set when the path is missing, so the branches below only have to
    // skip their request; the common exit reports the error.
    auto pathArg = [&]() -> CMPIObjectPath * {
        if (w.size() < 2) {
            error = "missing path";
            return nullptr;
        }
        return broker.parsePath(w[1], error);
    };
    // Words after the path are not looked at here, though they do appear in the echoed command.
    if (c == "ei" || c == "enumerate-instances" || c == "ein" || c == "enumerate-names" ||
        c == "gi" || c == "get-instance") {
        CMPIObjectPath *op = pathArg();
        if (op != nullptr) {
            if (c == "ei" || c == "enumerate-instances")
                reply = broker.enumInstances(op);
            else if (c == "ein" || c == "enumerate-names")
                reply = broker.enumInstanceNames(op);
            else
                reply = broker.getInstance(op);
        }
    } else if (c == "a" || c == "associators" || c == "an" || c == "associator-names" || c == "r" ||
               c == "references" || c == "rn" || c == "reference-names") {
        CMPIObjectPath *op = pathArg();
        std::string f[4];
        // For references the filters assocClass and resultClass are told apart here: the first is
        // refused, as is resultRole, and only slots 1 and 2 are passed on.
        if (op != nullptr && filters(w, f, error)) {
            if (c == "a" || c == "associators")
                reply =
                    broker.associators(op, orNull(f[0]), orNull(f[1]), orNull(f[2]), orNull(f[3]));
            else if (c == "an" || c == "associator-names")
                reply = broker.associatorNames(op, orNull(f[0]), orNull(f[1]), orNull(f[2]),
                                               orNull(f[3]));
            else if (!f[0].empty() || !f[3].empty())
                error = "references take resultClass and role only";
            else if (c == "r" || c == "references")
                reply = broker.references(op, orNull(f[1]), orNull(f[2]));
            else
                reply = broker.referenceNames(op, orNull(f[1]), orNull(f[2]));
        }
    } else if (c == "im" || c == "invoke-method") {
        CMPIObjectPath *op = pathArg();
        NamedValues in;
        // Both tests include the path, so that a path error is not replaced by a complaint about
        // the method name. Arguments start at word 3, after the command, the path and the method.
        if (op != nullptr && w.size() < 3)
            error = "missing method name";
        else if (op != nullptr && parseNamedValues(broker, w, 3, in, error))
            reply = broker.invokeMethod(op, w[2], in);
    } else if (c == "subscribe" || c == "unsubscribe") {
        // The last colon divides the word: root/cimv2:Test_Ind splits at 10 into root/cimv2 and
        // Test_Ind.
        size_t colon = w.size() > 1 ? w[1].rfind(':') : std::string::npos;
        if (colon == std::string::npos)
            error = "expected NAMESPACE:CLASS";
        else if (c == "subscribe")
            reply = broker.subscribe(w[1].substr(0, colon), w[1].substr(colon + 1));
        else
            reply = broker.unsubscribe(w[1].substr(0, colon), w[1].substr(colon + 1));
    } else if (c == "indications" || c == "list-indications") {
        // The list is a copy, so an indication delivered while it is printed does not disturb the
        // loop. The reply stays at its default, which ends the command with status 0.
        for (const IndicationRecord &r : broker.indications()) {
            if (out.json) {
                out.items += (out.items.empty() ? "" : ",") + std::string("{\"namespace\":") +
                             jsonString(r.nameSpace) + ",\"provider\":" + jsonString(r.provider) +
                             ",\"indication\":" + instanceJson(r.instance.data().value.inst) + "}";
            } else {
                out.text += "indication " + r.nameSpace + " from " + r.provider + "\n";
                out.instance(r.instance.data());
            }
        }
    } else if (c == "clear-indications") {
        broker.clearIndications();
    } else if (c == "calls") {
        for (const CallRecord &r : broker.calls()) {
            if (out.json) {
                std::string args;
                // In JSON the arguments become members of one object, keyed by name. The text form
                // below goes through value instead, where the blanks in the kind "  arg" indent
                // the line under its call.
                for (const auto &a : r.args)
                    args += (args.empty() ? "" : ",") + jsonString(a.first) + ":" +
                            dataJson(a.second.data());
                out.items += (out.items.empty() ? "" : ",") + std::string("{\"path\":") +
                             jsonString(r.path) + ",\"method\":" + jsonString(r.method) +
                             ",\"target\":" + jsonString(r.target) +
                             ",\"rc\":" + std::to_string(r.rc) + ",\"args\":{" + args + "}}";
            } else {
                out.text += "call " + r.path + " " + r.method + " " + r.target + " " +
                            std::to_string(r.rc) + "\n";
                for (const auto &a : r.args)
                    out.value("  arg", a.first, a.second.data());
            }
        }
    } else if (c == "config") {
        // The line is put together again from the words, and the outcome is judged by error alone:
        // text in it makes the command fail.
        std::string line;
        for (size_t i = 1; i < w.size(); ++i)
            line += (i > 1 ? " " : "") + w[i];
        broker.configLine(line, "", error);
    } else {
        error = "unknown command " + c;
    }
    // An error found before any request was made is reported as an invalid parameter. Failures of
    // the request itself arrive in reply.rc below and are printed with whatever items the reply
    // holds.
    if (!error.empty()) {
        out.finish(command, CMPI_RC_ERR_INVALID_PARAMETER, error);
        return false;
    }
    out.reply(reply);
    out.finish(command, reply.rc, reply.msg);
    return reply.ok();
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> configs, inline_config, commands;
    std::string script, log;
    bool json = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i on, so the main loop does not read the value as an option. The next word is
        // taken whatever it looks like, even if it starts with a dash.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                fprintf(stderr, "%s needs a value\n%s", a.c_str(), usage);
                exit(2);
            }
            return argv[++i];
        };
        // The first word that is not an option starts the command, and everything after it belongs
        // to the command, so options must come first: in "ei root/cimv2:C --json" the last word
        // does not switch on JSON. A mistyped option likewise ends up as an unknown command.
        if (!positional.empty())
            positional.push_back(a);
        else if (a == "--config")
            configs.push_back(next());
        else if (a == "-e")
            inline_config.push_back(next());
        else if (a == "-c")
            commands.push_back(next());
        else if (a == "--script")
            script = next();
        else if (a == "--json")
            json = true;
        else if (a == "--log")
            log = next();
        else if (a == "-h" || a == "--help") {
            fputs(usage, stdout);
            return 0;
        } else
            positional.push_back(a);
    }
    // Done before the broker exists, so the log file is in place when the configuration is loaded.
    if (!log.empty() && !Logger::setOutputFile(log)) {
        fprintf(stderr, "cannot open log file %s\n", log.c_str());
        return 2;
    }
    int result = 0;
    {
        TestBroker broker;
        std::string error;
        // Files are loaded before the -e lines, whatever their order on the command line, and the
        // first failure ends the program before any command has run.
        for (const std::string &c : configs)
            if (!broker.loadConfigFile(c, error)) {
                fprintf(stderr, "%s\n", error.c_str());
                return 2;
            }
        for (const std::string &line : inline_config)
            if (!broker.configLine(line, "", error)) {
                fprintf(stderr, "%s\n", error.c_str());
                return 2;
            }
        Printer out;
        out.json = json;
        // The -c commands run first, then the positional command, then the script. A failure does
        // not stop the rest, and a later success does not reset the 3.
        for (const std::string &c : commands)
            if (!run(broker, out, splitWords(c)))
                result = 3;
        if (!positional.empty() && !run(broker, out, positional))
            result = 3;
        if (!script.empty()) {
            // Declared outside the test below because in may point to it for the whole reading
            // loop.
            std::ifstream file;
            std::istream *in = &std::cin;
            if (script != "-") {
                file.open(script);
                // The script is opened only now, so the earlier commands have already run and
                // printed when this returns 2, which also replaces a 3 from them.
                if (!file) {
                    fprintf(stderr, "cannot read %s\n", script.c_str());
                    return 2;
                }
                in = &file;
            }
            std::string line;
            while (std::getline(*in, line)) {
                std::vector<std::string> w = splitWords(line);
                // Blank lines and lines whose first word starts with '#' are skipped without
                // output.
                if (!w.empty() && w[0][0] != '#' && !run(broker, out, w))
                    result = 3;
            }
        }
    }
    return result;
}

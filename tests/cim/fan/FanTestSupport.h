// The fan plug-in loaded into the test broker over a private copy of a host
// profile that tests change while the provider runs.
#pragma once

#include <CmpiCpp.h>
#include <Logger.h>
#include <MRAControl.h>
#include <TestBroker.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fantest {

// Runs the fan plug-in inside a test broker over a private copy of a host profile and turns its
// replies, indications and outgoing calls into plain text that tests can compare. A test calls
// start, may then edit the copied profile, and calls load, which registers the classes listed here
// with the broker. Later edits through setFan and setGroup go to the same copy while the provider
// runs. Requests go through path, and the broker's records are read back by events, indications
// and posts.
const char *const DEVICE_CLASSES[] = {"ZKL_Fan",          "ZKL_FanModule", "ZKL_FanSpeedSensor",
                                      "ZKL_FanLocation",  "ZKL_FanSlot",   "ZKL_FanRedundancySet",
                                      "ZKL_FanCollection"};
// Kept apart from the device classes because load registers these under two provider kinds.
const char *const ASSOCIATION_CLASSES[] = {"ZKL_RealizesFan",
                                           "ZKL_SystemPhysicalFan",
                                           "ZKL_SystemFan",
                                           "ZKL_HostedFanRedundancySet",
                                           "ZKL_MemberOfFanRedundancy",
                                           "ZKL_HostedFanCollection",
                                           "ZKL_MemberOfFanCollection",
                                           "ZKL_FanElementLocation",
                                           "ZKL_FanInSlot",
                                           "ZKL_SystemFanSlot",
                                           "ZKL_AssociatedFanSensor",
                                           "ZKL_SystemFanSensor"};

// The keys each fan class declares, as its schema has them: a server may
// give every path it makes for a class one slot per key.
inline void declareFanKeys(simbroker::TestBroker &server) {
    // Classes with the same key set share one list, so a change to device affects both ZKL_Fan and
    // ZKL_FanSpeedSensor.
    const std::vector<std::string> device = {"SystemCreationClassName", "SystemName",
                                             "CreationClassName", "DeviceID"};
    const std::vector<std::string> physical = {"Tag", "CreationClassName"};
    const std::vector<std::string> component = {"GroupComponent", "PartComponent"};
    const std::vector<std::string> dependency = {"Antecedent", "Dependent"};
    const std::vector<std::string> member = {"Collection", "Member"};
    const std::map<std::string, std::vector<std::string>> keys = {
        {"ZKL_AutoStartFan", {"ProviderName"}},
        {"ZKL_Fan", device},
        {"ZKL_FanSpeedSensor", device},
        {"ZKL_FanModule", physical},
        {"ZKL_FanSlot", physical},
        {"ZKL_FanLocation", {"Name", "PhysicalPosition"}},
        {"ZKL_FanRedundancySet", {"InstanceID"}},
        {"ZKL_FanCollection", {"InstanceID"}},
        {"ZKL_RealizesFan", dependency},
        {"ZKL_SystemPhysicalFan", component},
        {"ZKL_SystemFan", component},
        {"ZKL_HostedFanRedundancySet", {"OwningElement", "OwnedElement"}},
        {"ZKL_MemberOfFanRedundancy", member},
        {"ZKL_HostedFanCollection", dependency},
        {"ZKL_MemberOfFanCollection", member},
        {"ZKL_FanElementLocation", {"Element", "PhysicalLocation"}},
        {"ZKL_FanInSlot", dependency},
        {"ZKL_SystemFanSlot", component},
        {"ZKL_AssociatedFanSensor", dependency},
        {"ZKL_SystemFanSensor", component},
    };
    for (const auto &k : keys)
        server.declareKeys(k.first, k.second);
}

// Properties of one instance by name, as text.
typedef std::map<std::string, std::string> Props;

// The value must hold an instance, since the union member is read without a type check. Properties
// come out sorted by name, and a repeated name would keep only its last value; propertyNames keeps
// the order and any repeats.
inline Props props(const simbroker::Value &v) {
    Props out;
    CmpiCpp::CmpiInstance inst(v.data().value.inst);
    for (unsigned i = 0; i < inst.getPropertyCount(); ++i) {
        CmpiCpp::CmpiName name("");
        CmpiCpp::CmpiData d = inst.getPropertyAt(i, name);
        out[name.str()] = d.str();
    }
    return out;
}

inline std::vector<std::string> propertyNames(const simbroker::Value &v) {
    std::vector<std::string> out;
    CmpiCpp::CmpiInstance inst(v.data().value.inst);
    for (unsigned i = 0; i < inst.getPropertyCount(); ++i) {
        CmpiCpp::CmpiName name("");
        // Called for the name it fills in; the returned value is not needed.
        inst.getPropertyAt(i, name);
        out.push_back(name.str());
    }
    return out;
}

// Accepts an instance or an object path, so the results of instance and name requests can be
// compared alike. Anything that is not an instance is read as a reference, so other types must not
// be passed.
inline std::string pathText(const simbroker::Value &v) {
    const CMPIData &d = v.data();
    if (d.type == CMPI_instance)
        return CmpiCpp::CmpiInstance(d.value.inst).getPath().str();
    return CmpiCpp::CmpiObjectPath(d.value.ref).str();
}

class FanTest : public ::testing::Test {
  protected:
    // Copies the profile and loads the plug-in; `edit` may change the copy
    // before anything reads it.
    void start(const std::string &profileName = "default") {
        char tmpl[] = "/tmp/zkl-fan-XXXXXX";
        // If this fails, start returns with dir still empty, and TearDown then has nothing to
        // delete.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The profile under the source tree is only the origin of the copy; later edits land in
        // dir and cannot affect other tests.
        profile.reset(new zkl_mra_control::MRAProfile(zkl_mra_control::MRAProfile::copyOf(
            std::string(ZKL_TEST_SOURCE_DIR) + "/sim/hosts/" + profileName + "/cim", dir)));
        // Comes before load, so the profile is already active when the plug-in is registered.
        profile->activate();
    }
    void load() {
        // A new broker starts with no recorded calls or indications, so every load begins from an
        // empty history.
        server.reset(new simbroker::TestBroker);
        std::string error;
        // Each provider kind takes one configuration line with its classes separated by spaces;
        // the loops below append to it.
        std::string instance = "instance ZKLFan root/vrn ZKL_AutoStartFan";
        for (const char *c : DEVICE_CLASSES)
            instance += std::string(" ") + c;
        std::string association = "association ZKLFan root/vrn";
        // Association classes answer the instance reads too.
        for (const char *c : ASSOCIATION_CLASSES) {
            association += std::string(" ") + c;
            instance += std::string(" ") + c;
        }
        // FAN_PLUGIN is joined to the text at compile time, so it has to be defined as a string
        // literal. The plugin line comes first because the lines after it refer to ZKLFan by name.
        // The last line answers PostStatus with 0, standing in for the computer system's own
        // provider.
        const std::string lines[] = {
            "plugin ZKLFan " FAN_PLUGIN,
            instance,
            association,
            "indication ZKLFan root/vrn ZKL_FanIndication",
            "standin-method root/vrn:ZKL_ComputerSystem PostStatus uint32:0",
        };
        // Stops at the first rejected line and shows the broker's message, since later lines may
        // depend on it.
        for (const std::string &line : lines)
            ASSERT_TRUE(server->configLine(line, "", error)) << error;
    }
    void TearDown() override {
        // The broker goes first, while the profile directory and its environment variable still
        // exist for anything the plug-in reads on the way out.
        server.reset();
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
        unsetenv("ZKL_MRA_DIR");
    }

    // Text that cannot be parsed is recorded as a test failure, but the null pointer is still
    // returned and the test goes on.
    CMPIObjectPath *path(const std::string &text) {
        std::string error;
        CMPIObjectPath *p = server->parsePath(text, error);
        EXPECT_NE(p, nullptr) << error << " " << text;
        return p;
    }
    simbroker::Reply enumerate(const std::string &cls) {
        return server->enumInstances(path("root/vrn:" + cls));
    }
    std::vector<Props> instances(const std::string &cls) {
        std::vector<Props> out;
        simbroker::Reply r = enumerate(cls);
        // A failed reply is reported here, yet any items it carries are still converted and
        // returned.
        EXPECT_TRUE(r.ok()) << cls << ": " << r.msg;
        for (const simbroker::Value &v : r.items)
            out.push_back(props(v));
        return out;
    }
    // Ignores the reply's status, so a failed enumeration without items also counts as 0. Use
    // instances where a failure should show up.
    size_t count(const std::string &cls) { return enumerate(cls).items.size(); }
    // Triggers one PerformWork call without arguments; the target can be another class or a full
    // path.
    simbroker::Reply work(const std::string &target = "root/vrn:ZKL_Fan") {
        return server->invokeMethod(path(target), "PerformWork", {});
    }
    // Event ids of the recorded indications, in order.
    std::vector<int> events() {
        std::vector<int> out;
        for (const simbroker::IndicationRecord &r : server->indications()) {
            Props p = props(r.instance);
            // An indication without EventID yields 0 instead of being left out, so the list stays
            // in step with the recorded indications.
            out.push_back(std::atoi(p["EventID"].c_str()));
        }
        return out;
    }
    std::vector<Props> indications() {
        std::vector<Props> out;
        for (const simbroker::IndicationRecord &r : server->indications())
            out.push_back(props(r.instance));
        return out;
    }
    // Status values posted to the computer system, in order.
    std::vector<std::string> posts() {
        std::vector<std::string> out;
        for (const simbroker::CallRecord &c : server->calls()) {
            // The broker records calls to every method, so the others are skipped here.
            if (c.method != "PostStatus")
                continue;
            std::string cls, status;
            // Arguments are matched by name, so their order in the call does not matter.
            for (const auto &a : c.args) {
                std::string text = CmpiCpp::CmpiData(a.second.data()).str();
                if (a.first == "ClassName")
                    cls = text;
                if (a.first == "Status")
                    status = text;
            }
            // One post of status 3 for the fan collection reads "ZKL_FanCollection=3". An argument
            // that was not sent leaves its side of the equals sign empty.
            out.push_back(cls + "=" + status);
        }
        return out;
    }
    // The number goes into the section name unchanged, so setFan(2, ...) edits section "fan 2" of
    // the copied fan.ini. start must have run, because profile is null until then.
    void setFan(int n, const std::string &key, const std::string &value) {
        profile->set("fan.ini", "fan " + std::to_string(n), key, value);
    }
    // Works like setFan, but on the sections named "group 1", "group 2" and so on.
    void setGroup(int n, const std::string &key, const std::string &value) {
        profile->set("fan.ini", "group " + std::to_string(n), key, value);
    }

    std::string dir;
    std::unique_ptr<zkl_mra_control::MRAProfile> profile;
    // Declared last and so destroyed first, the same order in which TearDown releases things.
    std::unique_ptr<simbroker::TestBroker> server;
};

} // namespace fantest

// The managed-instance model and the collection that answers the CIM reads,
// over the test broker's values (class tests and upcalls included).
#include "FrameworkTestSupport.h"
#include "SampleModel.h"

#include <CmpiManagedInstanceCollection.h>
#include <TestBroker.h>
#include <ZKLUtil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>

using namespace CmpiCpp;
using fwtest::expectStatus;
using sample::Element;
using sample::Keys;
using sample::Link;
using sample::MultiLink;
using sample::Probe;

namespace {

// Exercises the collection of managed objects through its public calls and compares results,
// return counts and log texts. The fixture registers a small class tree with a test broker, and
// the tests fill the collection with elements and associations whose probes record use and
// destruction or inject failures. Reads are checked for visibility, class and namespace selection,
// association queries for local far ends and upcalls. The last tests cover failing scans, re-entry
// and removal.
const char NS[] = "root/vrn";

class CollectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ZKL::ZKLUtil::setBroker(CmpiBroker(server.cmpi()));
        // Class filters that accept subclasses rely on these relations. Sample_Group, Sample_Slot
        // and Sample_Rack get no superclass, so a filter on Sample_Element or Sample_Dependency
        // turns them away.
        server.setSuperclass("Sample_Widget", "Sample_Element");
        server.setSuperclass("Sample_Gadget", "Sample_Element");
        server.setSuperclass("Sample_WidgetPeer", "Sample_Dependency");
    }

    static Keys widgetKeys(const std::string &name) {
        return {{"CreationClassName", "Sample_Widget"}, {"Name", name}};
    }
    // Without a host argument the path equals the one the collection delivers, so it serves both
    // as a request and as the expected answer.
    CmpiObjectPath widget(const std::string &name, const char *host = nullptr) {
        return sample::path(NS, "Sample_Widget", widgetKeys(name), host);
    }
    // W1, W2 (Sample_Widget) and G1 (Sample_Gadget), in that order.
    void addElements() {
        // The order matters: tests address W1, W2 and G1 by the indexes 0, 1 and 2.
        for (const char *name : {"W1", "W2"})
            items.createInstance(new Element(NS, "Sample_Widget", widgetKeys(name), &probes[name]));
        items.createInstance(new Element(NS, "Sample_Gadget",
                                         {{"CreationClassName", "Sample_Gadget"}, {"Name", "G1"}},
                                         &probes["G1"]));
    }
    // The collection owns the new association; the returned pointer is only for changing it
    // afterwards, for example to hide it.
    Link *link(const std::string &cls, const CmpiObjectPath &a, const CmpiObjectPath &b,
               Probe *probe = nullptr) {
        Link *l = new Link(NS, cls, "Antecedent", a, "Dependent", b, probe);
        items.createInstance(l);
        return l;
    }
    std::vector<std::string> texts() { return capture.texts(); }
    bool logged(const std::string &text) { return capture.contains(text); }

    simbroker::CallScope scope;
    simbroker::TestBroker server;
    LogCapture capture;
    Logger log{"test"};
    // Elements keep pointers into this map. Map nodes do not move when others are added, and the
    // map is declared before the collection, so the probes are still there when the collection
    // deletes its objects.
    std::map<std::string, Probe> probes;
    ZKL::CmpiManagedInstanceCollection items{log};
    CmpiContext context;
    fwtest::Instances instances;
    fwtest::Paths paths;
};

TEST_F(CollectionTest, ModelDefaults) {
    Element e(NS, "Sample_Widget", widgetKeys("W1"));
    EXPECT_TRUE(e.visible());
    e.setVisible(false);
    EXPECT_FALSE(e.visible());
    fwtest::MethodValues out;
    // An element without methods of its own refuses the call with a status and delivers nothing.
    expectStatus(CMPI_RC_ERR_METHOD_NOT_FOUND, "",
                 [&] { e.invokeMethod("Reset", makeCmpiArgs(CmpiBroker(server.cmpi())), out); });
    EXPECT_TRUE(out.items.empty());

    Link l(NS, "Sample_WidgetPeer", "Antecedent", widget("W1"), "Dependent", widget("W2"));
    // Given one end, the association returns the other, in both directions. A path that is neither
    // end gives an empty path rather than an error.
    EXPECT_EQ(l.getAssociatedPath(widget("W1")), widget("W2"));
    EXPECT_EQ(l.getAssociatedPath(widget("W2")), widget("W1"));
    EXPECT_TRUE(l.getAssociatedPath(widget("W3")).empty());
}

TEST_F(CollectionTest, LogsUnderItsOwnSourceAndDeletesEverything) {
    Logger other("plugin");
    Probe hidden, shown;
    auto c = std::make_unique<ZKL::CmpiManagedInstanceCollection>(other);
    // One object is hidden so that the test shows destruction does not depend on visibility.
    auto *a = new Element(NS, "Sample_Widget", widgetKeys("W1"), &hidden);
    a->setVisible(false);
    c->createInstance(a);
    c->createInstance(new Element(NS, "Sample_Widget", widgetKeys("W2"), &shown));
    // A null object is refused and takes no place in the list, which is why the size stays 2.
    EXPECT_FALSE(c->createInstance(nullptr));
    EXPECT_EQ(c->size(), 2u);
    c.reset();
    EXPECT_EQ(hidden.destroyed, 1);
    EXPECT_EQ(shown.destroyed, 1);
    // The source name is the given logger's name with the class name added. The exact list also
    // shows that adding objects, or refusing one, logs nothing under that source.
    EXPECT_EQ(fwtest::textsFrom(capture, "plugin:CmpiManagedInstanceCollection"),
              (std::vector<std::string>{"cxtor()", "dxtor()"}));
    // The collection derives its source without renaming the logger it was given.
    EXPECT_EQ(other.getLogSource(), "plugin");
}

TEST_F(CollectionTest, EmptyCollection) {
    // Finding nothing is no error: enumerations return 0 and getInstance() returns false, and
    // turning that into a status is left to the caller.
    EXPECT_EQ(items.enumInstances(instances, context, widget("x"), nullptr), 0);
    EXPECT_TRUE(logged("enumInstances() nothing to deliver"));
    EXPECT_FALSE(items.getInstance(instances, context, widget("W1"), nullptr));
    EXPECT_TRUE(capture.contains(Logger::LEVEL_WARN, "instance not found"));
    // An index past the end gives null, here already the first one. The suffix matches the
    // unsigned overload, as there is another one that takes a path.
    EXPECT_EQ(items.getManagedInstance(0u), nullptr);
}

TEST_F(CollectionTest, GetInstanceReplacesTheHostAndSkipsHiddenObjects) {
    addElements();
    // A property list ends with a null pointer. Here the filter only causes a warning and the full
    // instance is delivered, whereas references() and associators() refuse the same list.
    const char *props[] = {"Name", nullptr};
    for (const char *host : {"elsewhere", ""}) {
        fwtest::Instances found;
        capture.clear();
        EXPECT_TRUE(items.getInstance(found, context, widget("W2", host), props));
        ASSERT_EQ(found.items.size(), 1u);
        // The answer carries the local host, whatever host the request named.
        EXPECT_EQ(found.items[0].getPath(), widget("W2"));
        EXPECT_EQ(texts(),
                  (std::vector<std::string>{"getInstance() for path: " + widget("W2", host).str(),
                                            "property filters not supported! No exception.",
                                            "deliver: " + widget("W2").str()}));
    }
    // Index 1 is W2. Hiding it affects what clients can read, not what the collection holds.
    items.getManagedInstance(1u)->setVisible(false);
    EXPECT_FALSE(items.getInstance(instances, context, widget("W2"), nullptr));
    EXPECT_TRUE(instances.items.empty());
    EXPECT_EQ(items.size(), 3u);
    // Access by index or path ignores visibility, so the provider can still reach a hidden object,
    // for instance to show it again.
    EXPECT_NE(items.getManagedInstance(1u), nullptr);
    EXPECT_EQ(items.getManagedInstance(items.size()), nullptr);
    EXPECT_EQ(items.getManagedInstance(widget("W2")), items.getManagedInstance(1u));
}

// Enumerations select by exact class name and namespace, visible objects
// only, in insertion order.
TEST_F(CollectionTest, Enumerations) {
    addElements();
    // Right class but wrong namespace, so W9 must not appear. With W1 hidden on the next line, W2
    // and W3 remain.
    items.createInstance(new Element("root/other", "Sample_Widget", widgetKeys("W9")));
    items.getManagedInstance(0u)->setVisible(false);
    items.createInstance(new Element(NS, "Sample_Widget", widgetKeys("W3")));

    // Lower case on purpose: the class matches regardless of case, while the log repeats the name
    // as the request spelled it.
    CmpiObjectPath cls = makeCmpiObjectPath(CmpiBroker(server.cmpi()), NS, "sample_widget");
    EXPECT_EQ(items.enumInstances(instances, context, cls, nullptr), 2);
    EXPECT_EQ(instances.paths(),
              (std::vector<std::string>{widget("W2").str(), widget("W3").str()}));
    EXPECT_TRUE(logged("enumInstances() for class:sample_widget"));
    EXPECT_TRUE(logged("deliver: " + widget("W3").str()));
    EXPECT_TRUE(logged("enumInstances() delivered: 2"));

    EXPECT_EQ(items.enumInstanceNames(paths, context, cls), 2);
    EXPECT_EQ(paths.paths(), instances.paths());
    EXPECT_TRUE(logged("enumInstanceNames() for class: sample_widget"));
    EXPECT_TRUE(logged("enumInstanceNames() delivered: 2"));

    fwtest::Instances none;
    CmpiObjectPath parent = makeCmpiObjectPath(CmpiBroker(server.cmpi()), NS, "Sample_Element");
    // Sample_Widget is a subclass of Sample_Element, yet asking for the parent delivers nothing.
    // Enumerations do not follow the class tree, unlike the association filters.
    EXPECT_EQ(items.enumInstances(none, context, parent, nullptr), 0);
    CmpiObjectPath other =
        makeCmpiObjectPath(CmpiBroker(server.cmpi()), "root/none", "Sample_Widget");
    EXPECT_EQ(items.enumInstanceNames(paths, context, other), 0);
    EXPECT_TRUE(logged("enumInstanceNames() nothing to deliver"));
    EXPECT_TRUE(none.items.empty());
}

// One refused request: the operation, the filters it sends, and the warning logged and status text
// raised. An empty role means no filter.
struct Refusal {
    const char *operation;
    const char *role, *resultRole;
    bool properties;
    const char *warning, *message;
};

// Refused filters raise 7 before the mutex is taken and before any object is
// asked for anything.
TEST_F(CollectionTest, RefusedFilters) {
    addElements();
    link("Sample_WidgetPeer", widget("W1"), widget("W2"));
    // Rows that set several filters fix the order of the checks: role first, then resultRole, then
    // properties. For example, associators with all three set reports only the role.
    const Refusal table[] = {
        {"referenceNames", "Antecedent", "", false, "role filter not supported",
         "role filters not supported"},
        {"references", "Antecedent", "", true, "role filter not supported",
         "role filters not supported"},
        {"references", "", "", true, "property filters not supported!",
         "property filters not supported"},
        {"associatorNames", "Antecedent", "Dependent", false, "role filter not supported",
         "role filters not supported"},
        {"associatorNames", "", "Dependent", false, "resultRole filter not supported",
         "resultRole filters not supported"},
        {"associators", "Antecedent", "Dependent", true, "role filter not supported",
         "role filters not supported"},
        {"associators", "", "Dependent", true, "resultRole filter not supported",
         "resultRole filters not supported"},
        {"associators", "", "", true, "property filters not supported!",
         "property filters not supported"},
    };
    const char *props[] = {"Name", nullptr};
    for (const Refusal &r : table) {
        SCOPED_TRACE(std::string(r.operation) + " " + r.message);
        capture.clear();
        const char **p = r.properties ? props : nullptr;
        CmpiObjectPath w1 = widget("W1");
        // Taken after the setup, because the probe may already have counted calls while the
        // collection was filled.
        int pathCalls = probes["W1"].pathCalls;
        std::string op = r.operation;
        expectStatus(CMPI_RC_ERR_NOT_SUPPORTED, r.message, [&] {
            if (op == "referenceNames")
                items.referenceNames(paths, context, w1, "", r.role);
            else if (op == "references")
                items.references(instances, context, w1, "", r.role, p);
            else if (op == "associatorNames")
                items.associatorNames(paths, context, w1, "", "", r.role, r.resultRole);
            else
                items.associators(instances, context, w1, "", "", r.role, r.resultRole, p);
        });
        // The warning is the only text, so the request was turned away before the operation logged
        // anything else.
        EXPECT_EQ(texts(), std::vector<std::string>{r.warning});
        EXPECT_TRUE(capture.contains(Logger::LEVEL_WARN, r.warning));
        // An unchanged count shows that W1 was not asked for its path, so no scan had begun.
        EXPECT_EQ(probes["W1"].pathCalls, pathCalls);
    }
    EXPECT_TRUE(instances.items.empty());
    EXPECT_TRUE(paths.items.empty());
}

// References deliver each association object once, a one-to-many one too;
// the result class takes subclasses; a hidden association gives nothing.
TEST_F(CollectionTest, References) {
    addElements();
    CmpiObjectPath g1 = items.getManagedInstance(2u)->getPath();
    link("Sample_WidgetPeer", widget("W1"), widget("W2"));
    // G1 is the near end and both widgets are far ends, so this single object refers to W1, W2 and
    // G1.
    items.createInstance(new MultiLink(NS, "Sample_Group", g1, {widget("W1"), widget("W2")}));
    link("Sample_WidgetPeer", widget("W2"), g1)->setVisible(false);
    // Another namespace is not an answer for a one-to-one association.
    items.createInstance(
        new Link("root/other", "Sample_WidgetPeer", "A", widget("W1"), "B", widget("W2")));

    // Four associations name W2: the visible link and the group count, the hidden link and the one
    // in the other namespace do not, which leaves 2. The foreign host in the request makes no
    // difference.
    EXPECT_EQ(items.references(instances, context, widget("W2", "remote"), "", "", nullptr), 2);
    ASSERT_EQ(instances.items.size(), 2u);
    EXPECT_EQ(instances.items[0].getClassName(), CmpiName("Sample_WidgetPeer"));
    EXPECT_EQ(instances.items[1].getClassName(), CmpiName("Sample_Group"));
    EXPECT_TRUE(logged("references() delivered: 2"));

    // G1 is also an end of the hidden link, so only the group is left.
    EXPECT_EQ(items.referenceNames(paths, context, g1, "", ""), 1);
    EXPECT_EQ(paths.items.at(0).getClassName(), CmpiName("Sample_Group"));

    fwtest::Paths filtered;
    capture.clear();
    // Sample_WidgetPeer passes as a subclass of Sample_Dependency; the group also refers to W1 but
    // has no such superclass and is logged as filtered out.
    EXPECT_EQ(items.referenceNames(filtered, context, widget("W1"), "Sample_Dependency", ""), 1);
    EXPECT_EQ(filtered.items.at(0).getClassName(), CmpiName("Sample_WidgetPeer"));
    EXPECT_TRUE(logged("Sample_Group result class filter failed"));

    fwtest::Paths none;
    EXPECT_EQ(items.referenceNames(none, context, widget("W9"), "", ""), 0);
    EXPECT_TRUE(logged("referenceNames() nothing to deliver"));
}

// Associators answer far ends held here from the collection (hidden ones
// too, in any key order, letter case or without host), fetch the others by
// upcall and drop only a far end whose upcall fails.
TEST_F(CollectionTest, AssociatorsResolveLocallyThenByUpcall) {
    addElements();
    items.getManagedInstance(1u)->setVisible(false); // W2: hidden, still a far end
    // Names the same W2 with other letter case, swapped keys and an empty host, so a plain text
    // comparison of paths would miss the local object.
    CmpiObjectPath w2mixed = sample::path(
        NS, "SAMPLE_WIDGET", {{"name", "W2"}, {"creationclassname", "Sample_Widget"}}, "");
    link("Sample_WidgetPeer", widget("W1"), w2mixed);

    // Slots and racks belong to other providers: the slot's upcall fails,
    // the rack is served.
    CmpiObjectPath s9 = sample::path(NS, "Sample_Slot", {{"Tag", "S9"}});
    // Makes the broker's answer for slots a failure, so the scan meets a far end it cannot fetch.
    server.addFailure(NS, "Sample_Slot", "getInstance", CMPI_RC_ERR_NOT_FOUND, "no S9");
    CmpiObjectPath r1 = sample::path(NS, "Sample_Rack", {{"Tag", "R1"}});
    CmpiInstance rack = makeCmpiInstance(CmpiBroker(server.cmpi()), r1);
    rack.addProperty("Tag", "R1");
    // The broker now serves the rack, standing in for the provider that would own it.
    server.addStandinInstance(rack.toCMPI());
    link("Sample_WidgetInSlot", s9, widget("W1"));
    link("Sample_WidgetInRack", r1, widget("W1"));
    link("Sample_WidgetPeer", widget("W1"), items.getManagedInstance(2u)->getPath());

    // W1 has four associations. W2 and G1 are answered from the collection, R1 by upcall, and S9
    // is dropped after its upcall fails, so 3 are delivered and the request itself succeeds.
    EXPECT_EQ(
        items.associators(instances, context, widget("W1", "client"), "", "", "", "", nullptr), 3);
    // Answers follow the order in which the associations were added, local and fetched ones mixed.
    // W2 appears under its own path, not under the spelling the association used.
    EXPECT_EQ(instances.paths(),
              (std::vector<std::string>{widget("W2").str(), r1.str(),
                                        items.getManagedInstance(2u)->getPath().str()}));
    EXPECT_EQ(capture.count("deliver: " + widget("W2").str()), 1u);
    // No upcall is made for W2 although it is hidden and spelled differently, because the local
    // match comes first.
    EXPECT_FALSE(logged("Sample_WidgetPeer references path " + w2mixed.str() +
                        ", not owned by this provider. Performing Upcall"));
    EXPECT_TRUE(logged("Sample_WidgetInSlot references path " + s9.str() +
                       ", not owned by this provider. Performing Upcall"));
    EXPECT_TRUE(capture.contains(Logger::LEVEL_ERROR, "upcall failed!"));
    EXPECT_TRUE(logged("got instance via upcall"));
    EXPECT_TRUE(logged("deliver upcall instance: " + r1.str()));
    EXPECT_TRUE(logged("associators() delivered: 3"));

    // Result and association class filters, subclasses included.
    fwtest::Instances filtered;
    capture.clear();
    // Both Sample_WidgetPeer links pass the association filter. W2 then passes the result filter
    // and G1 fails it, which leaves 1.
    EXPECT_EQ(items.associators(filtered, context, widget("W1"), "Sample_Dependency",
                                "Sample_Widget", "", "", nullptr),
              1);
    EXPECT_EQ(filtered.paths(), std::vector<std::string>{widget("W2").str()});
    EXPECT_TRUE(logged("Sample_Gadget result class filter failed"));
    // The slot's association was ruled out by its class, so its far end was not fetched at all.
    EXPECT_FALSE(logged("upcall failed!"));

    fwtest::Instances rackOnly;
    capture.clear();
    // The association matches but leads to a rack. For a far end not held here the result class is
    // tested on the fetched instance, so the upcall happens before the rejection.
    EXPECT_EQ(items.associators(rackOnly, context, widget("W1"), "Sample_WidgetInRack",
                                "Sample_Widget", "", "", nullptr),
              0);
    EXPECT_TRUE(logged("Sample_Rack result class filter failed on upcall instance"));
    EXPECT_TRUE(logged("associators() nothing to deliver"));
}

TEST_F(CollectionTest, AssociatorNamesGiveOneAnswerPerFarEnd) {
    addElements();
    CmpiObjectPath g1 = items.getManagedInstance(2u)->getPath();
    CmpiObjectPath far = sample::path(NS, "Sample_Slot", {{"Tag", "S1"}});
    // The third member is held by no object here. Names need only the path, so it can still be
    // listed.
    items.createInstance(new MultiLink(NS, "Sample_Group", g1, {widget("W1"), widget("W2"), far}));
    link("Sample_WidgetPeer", widget("W1"), g1);

    // Three members of the group and one end of the link make 4. W1 is listed twice because each
    // association answers for itself and duplicates are not merged.
    EXPECT_EQ(items.associatorNames(paths, context, g1, "", "", "", ""), 4);
    EXPECT_EQ(paths.paths(), (std::vector<std::string>{widget("W1").str(), widget("W2").str(),
                                                       far.str(), widget("W1").str()}));
    fwtest::Paths widgets;
    // Both widgets pass as subclasses of Sample_Element and the slot does not. The link is
    // excluded by the association class, so W1 comes only once.
    EXPECT_EQ(items.associatorNames(widgets, context, g1, "Sample_Group", "Sample_Element", "", ""),
              2);
    EXPECT_TRUE(logged("Sample_Slot result class filter failed"));
    EXPECT_TRUE(logged("associatorNames() delivered: 2"));
}

// Whatever fails during a scan is logged, the mutex released and the same
// status raised; what was delivered before stays delivered.
TEST_F(CollectionTest, FailuresReleaseTheMutex) {
    addElements();
    // W1 is scanned before W2, so the failure strikes after one object has already been delivered.
    probes["W2"].failInstance = true;
    CmpiObjectPath cls = makeCmpiObjectPath(CmpiBroker(server.cmpi()), NS, "Sample_Widget");
    expectStatus(CMPI_RC_ERR_FAILED, "broken",
                 [&] { items.enumInstances(instances, context, cls, nullptr); });
    EXPECT_EQ(instances.items.size(), 1u);
    EXPECT_TRUE(capture.contains(Logger::LEVEL_ERROR, "enumInstances() exception:"));
    // The collection can be used again on the same thread, and a single read reports the failure
    // in the same way as a scan.
    expectStatus(CMPI_RC_ERR_FAILED, "broken",
                 [&] { items.getInstance(instances, context, widget("W2"), nullptr); });
    EXPECT_TRUE(capture.contains(Logger::LEVEL_ERROR, "getInstance() exception:"));

    // This time the result refuses a delivery rather than an object failing, so errors from both
    // sides of the scan are covered.
    paths.failAt = 1;
    expectStatus(CMPI_RC_ERR_FAILED, "result refused",
                 [&] { items.enumInstanceNames(paths, context, cls); });
    EXPECT_TRUE(capture.contains(Logger::LEVEL_ERROR, "enumInstanceNames() exception"));

    // Another thread can take the collection now.
    probes["W2"].failInstance = false;
    // A value no call can return as a count, so an assignment that did not happen would show.
    int delivered = -1;
    // A different thread is needed because the thread that scanned could be treated as
    // re-entering. If the mutex were still held, this one would wait for it.
    std::thread([&] {
        fwtest::Instances again;
        delivered = items.enumInstances(again, context, cls, nullptr);
    }).join();
    EXPECT_EQ(delivered, 2);
}

// A request that comes back into the collection on the thread that scans it
// (a far end routed back to this provider) fails instead of hanging.
TEST_F(CollectionTest, ReentryFailsInsteadOfDeadlocking) {
    addElements();
    CmpiObjectPath cls = makeCmpiObjectPath(CmpiBroker(server.cmpi()), NS, "Sample_Widget");
    std::string inner;
    // Runs while the outer scan is asking W1 for its instance, so the nested request arrives on
    // the thread that is already scanning.
    probes["W1"].onInstance = [&] {
        fwtest::Instances nested;
        // The text is not fixed here; it is kept and searched for a phrase at the end of the test.
        inner = expectStatus(CMPI_RC_ERR_FAILED, nullptr,
                             [&] { items.getInstance(nested, context, widget("W2"), nullptr); });
    };
    // The inner failure is caught inside the callback, so the outer scan goes on and still
    // delivers both widgets.
    EXPECT_EQ(items.enumInstances(instances, context, cls, nullptr), 2);
    EXPECT_NE(inner.find("re-entered"), std::string::npos) << inner;
}

TEST_F(CollectionTest, ChangesOfTheList) {
    addElements();
    // Prepares for cleanup() below, which removes hidden objects and keeps visible ones.
    items.getManagedInstance(0u)->setVisible(false);
    // Deleting a path that is not held reports false and leaves the list alone.
    EXPECT_FALSE(items.deleteInstance(widget("W9")));
    EXPECT_TRUE(items.deleteInstance(widget("W2")));
    // Removing an object from the list also destroys it, so pointers obtained earlier from
    // getManagedInstance() are no longer valid.
    EXPECT_EQ(probes["W2"].destroyed, 1);
    EXPECT_EQ(items.size(), 2u);
    items.cleanup();
    EXPECT_EQ(probes["W1"].destroyed, 1);
    // W2 was deleted and the hidden W1 cleaned up, so G1 is left and moves to index 0. Indexes do
    // not stay fixed across removals.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.getManagedInstance(0u)->getClassName(), CmpiName("Sample_Gadget"));
    // Unlike cleanup(), this removes visible objects too.
    items.clear();
    EXPECT_EQ(items.size(), 0u);
    EXPECT_EQ(probes["G1"].destroyed, 1);
}

} // namespace

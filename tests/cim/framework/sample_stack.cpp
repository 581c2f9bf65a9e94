// A sample provider plug-in built on the framework's layers, in two roles:
// "sample" (provider ZKLStackSample: widgets, a group and associations, some
// of whose far ends belong to the peer) and "peer" (provider ZKLStackPeer:
// slots). Built only for the framework's tests, with the entry unit every
// plug-in shares.
#include "SampleModel.h"
#include "StackControl.h"

#include <AutostartDecorator.h>
#include <CmpiManagedInstanceCollection.h>
#include <LoggedProvider.h>
#include <PerfmonDecorator.h>
#include <ProviderEntry.h>
#include <ZKLUtil.h>

#include <dlfcn.h>

#include <string>

using namespace CmpiCpp;

namespace {

#ifndef STACK_ROLE
#error STACK_ROLE must name the role of the plug-in
#endif

// Builds an in-memory provider plug-in whose role is fixed at compile time. A creation request
// with the right name returns a logging layer holding a factory for the autostart layer, which
// holds a factory for the performance layer or for the provider itself, so each layer builds the
// next through a function pointer. The provider fills a collection of managed objects in its
// constructor and forwards reads and association queries to it. When a test exports its control,
// the innermost factory reports to it first and can be held or made to return null.
const std::string ROLE = STACK_ROLE;
// Any role text other than "sample" selects the peer. The constants around this line are
// initialised from top to bottom, so ROLE must stay above SAMPLE, and SAMPLE above the two names
// chosen from it.
const bool SAMPLE = ROLE == "sample";
const std::string PROVIDER = SAMPLE ? "ZKLStackSample" : "ZKLStackPeer";
const std::string RECORD_CLASS = SAMPLE ? "Stack_AutoStartSample" : "Stack_AutoStartPeer";
const char NS[] = "root/vrn";

StackControl *control() {
    // The lookup happens at run time, so the plug-in needs no definition of the symbol when it is
    // linked. The plain name matches because the header declares the function extern "C".
    auto fn = reinterpret_cast<StackControl *(*)()>(dlsym(RTLD_DEFAULT, "zkl_stack_control"));
    return fn != nullptr ? fn() : nullptr;
}

// Shared by the paths and the elements in _buildSample(), so an association end and the object it
// names carry the same keys.
sample::Keys widget(const char *name) {
    return {{"CreationClassName", "Stack_Widget"}, {"Name", name}};
}
CmpiObjectPath slot(const char *tag) {
    return sample::path(NS, "Stack_Slot", {{"Tag", tag}});
}

// The autostart record: worker method namespace, poll interval and stagger.
class AutoStartRecord : public sample::Element {
  public:
    AutoStartRecord() : Element(NS, RECORD_CLASS, {{"ProviderName", PROVIDER}}) {}
    CmpiInstance getInstance() override {
        // The base class supplies the instance; the polling settings are added to it on each call.
        CmpiInstance inst = Element::getInstance();
        inst.addProperty("WorkerMethodNameSpace", NS);
        inst.addProperty("WorkerPollInterval", static_cast<unsigned short>(30));
        // The conditional yields an int, so the cast encloses all of it to keep the property an
        // unsigned short like the interval: 4 for the sample, 0 for the peer.
        inst.addProperty("WorkerPollIntervalStagger", static_cast<unsigned short>(SAMPLE ? 4 : 0));
        return inst;
    }
};

// Offers all four request interfaces over one collection. The indication interface is inherited
// without any override, so its requests get the base class behaviour.
class StackProvider : public CmpiInstanceProvider,
                      public CmpiMethodProvider,
                      public CmpiAssociationProvider,
                      public CmpiIndicationProvider {
  public:
    StackProvider(const CmpiBroker &broker, Logger &logger) : _log(logger), _instances(logger) {
        // Stored before any object is built; getBroker() reads the same value back, so the
        // provider keeps no broker member of its own.
        ZKL::ZKLUtil::setBroker(broker);
        _log.info("cxtor()");
        if (SAMPLE)
            _buildSample();
        else
            _buildPeer();
    }
    ~StackProvider() override { _log.info("dxtor()"); }

    void enumInstanceNames(const CmpiContext &context, const CmpiObjectPath &path,
                           CmpiObjectPathResult &result) override {
        // The collection takes the result first and returns how many objects it delivered; that
        // count is not needed here.
        _instances.enumInstanceNames(result, context, path);
    }
    void enumInstances(const CmpiContext &context, const CmpiObjectPath &path,
                       const char **properties, CmpiInstanceResult &result) override {
        _instances.enumInstances(result, context, path, properties);
    }
    void getInstance(const CmpiContext &context, const CmpiObjectPath &path,
                     const char **properties, CmpiInstanceResult &result) override {
        // The collection answers false for a missing or a hidden object instead of throwing, so
        // the CIM status has to be raised here.
        if (!_instances.getInstance(result, context, path, properties))
            throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
    }
    void associators(const CmpiContext &context, const CmpiObjectPath &path,
                     const CmpiName &assocClass, const CmpiName &resultClass, const CmpiName &role,
                     const CmpiName &resultRole, const char **properties,
                     CmpiInstanceResult &result) override {
        _instances.associators(result, context, path, assocClass, resultClass, role, resultRole,
                               properties);
    }
    void associatorNames(const CmpiContext &context, const CmpiObjectPath &path,
                         const CmpiName &assocClass, const CmpiName &resultClass,
                         const CmpiName &role, const CmpiName &resultRole,
                         CmpiObjectPathResult &result) override {
        _instances.associatorNames(result, context, path, assocClass, resultClass, role,
                                   resultRole);
    }
    void references(const CmpiContext &context, const CmpiObjectPath &path,
                    const CmpiName &resultClass, const CmpiName &role, const char **properties,
                    CmpiInstanceResult &result) override {
        _instances.references(result, context, path, resultClass, role, properties);
    }
    void referenceNames(const CmpiContext &context, const CmpiObjectPath &path,
                        const CmpiName &resultClass, const CmpiName &role,
                        CmpiObjectPathResult &result) override {
        _instances.referenceNames(result, context, path, resultClass, role);
    }
    // PerformWork shows every hidden object; other methods go to the object.
    void invokeMethod(const CmpiContext &, const CmpiObjectPath &path, const CmpiName &method,
                      const CmpiArgs &in, CmpiMethodResult &result) override {
        if (method == CmpiName("PerformWork")) {
            // Walking by index reaches hidden objects, which size() counts as well. In the sample
            // role this is what makes W3 visible. The path is not looked at, so the call works on
            // any object of the provider.
            for (unsigned i = 0; i < _instances.size(); ++i)
                _instances.getManagedInstance(i)->setVisible(true);
            result.deliver(0u);
            return;
        }
        // The lookup below compares whole paths, so the client's host is replaced by the local
        // one, on a copy because the argument is const.
        CmpiObjectPath local(path);
        local.setHost(ZKL::ZKLUtil::getHostName());
        // A lookup by path finds hidden objects too, so their methods can be called before
        // PerformWork has shown them.
        ZKL::CmpiManagedInstance *object = _instances.getManagedInstance(local);
        if (object == nullptr)
            throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
        object->invokeMethod(method, in, result);
    }
    const CMPIBroker *getBroker() override { return ZKL::ZKLUtil::getBroker(); }

  private:
    void _add(ZKL::CmpiManagedInstance *object, bool visible = true) {
        // Visibility is set before the object joins the collection, which deletes it later;
        // callers pass a fresh object and keep no pointer.
        object->setVisible(visible);
        _instances.createInstance(object);
    }
    void _buildSample() {
        CmpiObjectPath w1 = sample::path(NS, "Stack_Widget", widget("W1"));
        CmpiObjectPath w2 = sample::path(NS, "Stack_Widget", widget("W2"));
        CmpiObjectPath w3 = sample::path(NS, "Stack_Widget", widget("W3"));
        // W2 as another writer might name it: keys in another order, names
        // in another letter case, no host.
        CmpiObjectPath w2other = sample::path(
            NS, "STACK_WIDGET", {{"name", "W2"}, {"creationclassname", "Stack_Widget"}}, "");
        CmpiObjectPath g1 = sample::path(NS, "Stack_Group", {{"Name", "G1"}});
        _add(new sample::Element(NS, "Stack_Widget", widget("W1")));
        _add(new sample::Element(NS, "Stack_Widget", widget("W2")));
        // W3 starts hidden yet is a member of G1 below, so an association can lead to an object
        // that enumerations leave out.
        _add(new sample::Element(NS, "Stack_Widget", widget("W3")), false);
        _add(new sample::Element(NS, "Stack_Group", {{"Name", "G1"}}));
        _add(new sample::Link(NS, "Stack_WidgetPeer", "Antecedent", w1, "Dependent", w2other));
        // A widget this provider does not hold: its upcall comes back here.
        _add(new sample::Link(NS, "Stack_WidgetPeer", "Antecedent", w1, "Dependent",
                              sample::path(NS, "Stack_Widget", widget("W9"))));
        // The peer role builds S1, so its upcall can be answered there. Neither role builds the S9
        // of the next association, which gives a far end that cannot be fetched.
        _add(new sample::Link(NS, "Stack_WidgetInSlot", "Antecedent", slot("S1"), "Dependent", w1));
        _add(new sample::Link(NS, "Stack_WidgetInSlot", "Antecedent", slot("S9"), "Dependent", w1));
        _add(new sample::MultiLink(NS, "Stack_GroupMember", g1, {w1, w2, w3}));
    }
    void _buildPeer() {
        _add(new sample::Element(NS, "Stack_Slot", {{"Tag", "S1"}}));
        _add(new sample::Element(NS, "Stack_Slot", {{"Tag", "S2"}}));
    }

    Logger _log;
    ZKL::CmpiManagedInstanceCollection _instances;
};

CmpiProvider *createConcreteProvider(const CmpiBroker &broker, Logger &logger) {
    if (StackControl *c = control()) {
        // This may block until the test calls release(). The null switch is read only afterwards,
        // so a test can still set it while the factory waits. factoryCalls counts every entry,
        // built only those that go on to construct a provider.
        c->enterFactory();
        if (c->nullFactory)
            return nullptr;
        ++c->built;
    }
    return new StackProvider(broker, logger);
}

CmpiProvider *createPerfmonProvider(const CmpiBroker &broker, Logger &logger) {
    return new ZKL::PerfmonDecorator(broker, logger, createConcreteProvider);
}

CmpiProvider *createDecoratedProvider(const CmpiBroker &broker, Logger &logger) {
    ZKL::CmpiManagedInstance *record = new AutoStartRecord;
    // Both functions share the ProviderFactory signature, so the performance layer can be left out
    // without the autostart layer noticing.
    ProviderFactory below =
        ZKL::ZKLUtil::PerfmonEnabled() ? createPerfmonProvider : createConcreteProvider;
    return new ZKL::AutostartDecorator(broker, logger, record, below);
}

} // namespace

// The creator the shared entry unit calls.
CmpiProvider *createProvider(const CMPIBroker *broker, const CMPIContext *,
                             const char *providerName) {
    if (CmpiName(PROVIDER) != CmpiName(providerName))
        return nullptr;
    // Built once, on the first accepted name, and reused by later calls. Being static, it outlives
    // the call that passes it on by reference.
    static Logger creatorLogger(providerName);
    return new ZKL::LoggedProvider(CmpiBroker(broker), creatorLogger, createDecoratedProvider);
}

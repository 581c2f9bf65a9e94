// A small provider plug-in on the CmpiCpp binding, built twice: as
// libZKLSampleProvider ("SampleProvider": Sample_Widget instances, their
// Sample_WidgetPeer associations and methods) and as libZKLSamplePeer
// ("SamplePeer": Sample_Peer instances that the first reaches by up-call).
// It exists only to test the binding and the test broker.
#include <CmpiCpp.h>
#include <Logger.h>

#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#ifndef SAMPLE_ROLE
#error SAMPLE_ROLE must name the role of the plug-in
#endif

// Both plug-ins define this function; each must call its own even when the
// server loads both into one process with global symbol scope.
extern "C" const char *sample_identity() {
    // SAMPLE_ROLE has to expand to a string literal, since it is returned here as a char pointer
    // and compared as text below. The Identity method and the Built property both report this
    // value, so a caller can tell which plug-in's copy of the function ran.
    return SAMPLE_ROLE;
}

namespace {

using namespace CmpiCpp;

const char *const kNameSpace = "root/sample";
// A role other than "peer" selects the Sample_Widget side. This is computed when the library is
// loaded, and kProviderName and kClass read it, so it must stay defined before them.
const bool kIsPeer = std::string(SAMPLE_ROLE) == "peer";
const char *const kProviderName = kIsPeer ? "SamplePeer" : "SampleProvider";
const char *const kClass = kIsPeer ? "Sample_Peer" : "Sample_Widget";
const char *const kAssociation = "Sample_WidgetPeer";

// Widgets and peers share this form of path, with two keys in a fixed namespace. getInstance() and
// _isW1() also compare incoming paths with it, so changing a key here changes which requests match
// as well as what is delivered.
CmpiObjectPath objectPath(const CmpiBroker &broker, const char *cls, const std::string &name) {
    CmpiObjectPath path = makeCmpiObjectPath(broker, kNameSpace, cls);
    path.addKey("CreationClassName", cls);
    path.addKey("Name", name);
    return path;
}

class SampleProvider : public CmpiInstanceProvider,
                       public CmpiMethodProvider,
                       public CmpiAssociationProvider,
                       public CmpiIndicationProvider {
  public:
    // CmpiProvider is not listed among the direct bases, so naming it here means that it is a
    // virtual base, which the most derived class has to construct itself.
    explicit SampleProvider(const CmpiBroker &broker)
        : CmpiProvider(broker), _broker(broker), _log(kProviderName) {
        _log.info("cxtor()");
    }
    // Defined further down because it uses g_lock and g_provider, which are declared after the
    // class.
    ~SampleProvider() override;

    void enumInstanceNames(const CmpiContext &, const CmpiObjectPath &path,
                           CmpiObjectPathResult &result) override {
        // Asking for another class is not an error here: the result just stays empty.
        // getInstance() differs and throws when nothing matches.
        if (path.getClassName() != CmpiName(kClass))
            return;
        for (const std::string &name : _names())
            result.deliver(objectPath(_broker, kClass, name));
    }

    void enumInstances(const CmpiContext &, const CmpiObjectPath &path, const char **,
                       CmpiInstanceResult &result) override {
        if (path.getClassName() != CmpiName(kClass))
            return;
        for (const std::string &name : _names())
            result.deliver(_instance(name));
    }

    void getInstance(const CmpiContext &, const CmpiObjectPath &path, const char **,
                     CmpiInstanceResult &result) override {
        for (const std::string &name : _names()) {
            // A request matches when its whole path compares equal to a freshly built one, so the
            // right Name with a different CreationClassName is not enough.
            if (path == objectPath(_broker, kClass, name)) {
                result.deliver(_instance(name));
                return;
            }
        }
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND, "no such " + std::string(kClass));
    }

    // The object path is ignored, so a method acts the same whichever instance it is called on.
    // Each branch returns or throws, and a name that matches none falls through to the last line.
    // Delivering with a name sets an output argument; delivering without one sets the return
    // value.
    void invokeMethod(const CmpiContext &context, const CmpiObjectPath &, const CmpiName &method,
                      const CmpiArgs &in, CmpiMethodResult &result) override {
        // Kind picks what leaves the method: a CmpiStatus, a bad_alloc, a runtime_error or, for
        // other text, the int 42, which a handler for std::exception does not catch.
        if (method == CmpiName("Throw")) {
            std::string kind = in.getArg("Kind");
            // Code and Message are read for this kind alone, so callers may leave them out for the
            // others.
            if (kind == "status")
                throw CmpiStatus(static_cast<unsigned int>(in.getArg("Code")),
                                 static_cast<std::string>(in.getArg("Message")));
            if (kind == "badalloc")
                throw std::bad_alloc();
            if (kind == "runtime")
                throw std::runtime_error("runtime trouble");
            throw 42;
        }
        if (method == CmpiName("Echo")) {
            // Every input comes back as an output of the same name and type.
            for (unsigned int i = 0; i < in.getArgCount(); ++i) {
                std::pair<CmpiName, CmpiData> arg = in.getArgAt(i);
                result.deliver(arg.first, arg.second);
            }
            // The return value is the number of inputs: a call with three arguments gives three
            // outputs and returns 3.
            result.deliver(in.getArgCount());
            return;
        }
        if (method == CmpiName("Identity")) {
            result.deliver(std::string(sample_identity()));
            return;
        }
        if (method == CmpiName("AskPeer")) {
            CmpiMBService service(getBroker(), _log);
            // The up-call goes through the broker to whatever serves Sample_Peer. An instance
            // built by the peer plug-in has "peer" in Built, because that exact role text is what
            // makes kIsPeer true.
            CmpiInstance peer =
                service.getInstance(context, objectPath(_broker, "Sample_Peer", "p1"), nullptr);
            result.deliver("PeerBuilt", static_cast<std::string>(peer.getProperty("Built")));
            result.deliver(true);
            return;
        }
        if (method == CmpiName("Hypervisor")) {
            CmpiMBService service(getBroker(), _log);
            CmpiEnumeration e = service.enumInstances(
                context,
                makeCmpiObjectPath(_broker, "root/cimv2", "VMware_HypervisorSoftwareIdentity"),
                nullptr);
            unsigned int count = 0;
            while (e.hasNext()) {
                CmpiInstance inst = e.getNext();
                // The post-increment makes the test true for the first instance alone, while the
                // loop still drains the enumeration to count the rest. Three instances give one
                // ElementName and the return value 3; none gives 0 and no ElementName.
                if (count++ == 0)
                    result.deliver("ElementName",
                                   static_cast<std::string>(inst.getProperty("ElementName")));
            }
            result.deliver(count);
            return;
        }
        if (method == CmpiName("Alert")) {
            // The flag belongs to the provider object, which all four interfaces share, so
            // enabling through the indication interface takes effect in this method call.
            if (!_indications)
                throw CmpiStatus(CMPI_RC_ERR_FAILED, "indications are not enabled");
            CmpiInstance alert =
                makeCmpiInstance(_broker, makeCmpiObjectPath(_broker, kNameSpace, "Sample_Alert"));
            alert.addProperty("Message", static_cast<std::string>(in.getArg("Text")));
            // Without the cast the literal would be an int, and the property would be added from a
            // different C++ type.
            alert.addProperty("Severity", static_cast<unsigned short>(5));
            alert.addProperty("IndicationTime", makeCurrentDateTime(_broker));
            CmpiMBService(getBroker(), _log).deliverIndication(context, kNameSpace, alert);
            result.deliver(0u);
            return;
        }
        throw CmpiStatus(CMPI_RC_ERR_METHOD_NOT_FOUND);
    }

    // Widget w1 is joined to peer p1, which the peer plug-in serves.
    void associators(const CmpiContext &context, const CmpiObjectPath &path, const CmpiName &,
                     const CmpiName &, const CmpiName &, const CmpiName &, const char **,
                     CmpiInstanceResult &result) override {
        // The class and role filters are unnamed and have no effect: w1 yields its peer whatever
        // they say, and other paths yield an empty result. In the peer build this test fails for
        // every path.
        if (!_isW1(path))
            return;
        CmpiMBService service(getBroker(), _log);
        // The full instance has to come from the peer plug-in by up-call, whereas
        // associatorNames() builds the path itself and needs no up-call.
        result.deliver(service.getInstance(context, _peerPath(), nullptr));
    }
    void associatorNames(const CmpiContext &, const CmpiObjectPath &path, const CmpiName &,
                         const CmpiName &, const CmpiName &, const CmpiName &,
                         CmpiObjectPathResult &result) override {
        if (_isW1(path))
            result.deliver(_peerPath());
    }
    void references(const CmpiContext &, const CmpiObjectPath &path, const CmpiName &,
                    const CmpiName &, const char **, CmpiInstanceResult &result) override {
        if (!_isW1(path))
            return;
        // The two ends are keys of the link's path and are set again as properties, so they must
        // stay in step with _linkPath().
        CmpiInstance link = makeCmpiInstance(_broker, _linkPath());
        link.addProperty("Antecedent", objectPath(_broker, kClass, "w1"));
        link.addProperty("Dependent", _peerPath());
        result.deliver(link);
    }
    void referenceNames(const CmpiContext &, const CmpiObjectPath &path, const CmpiName &,
                        const CmpiName &, CmpiObjectPathResult &result) override {
        if (_isW1(path))
            result.deliver(_linkPath());
    }

    void enableIndications(const CmpiContext &) override { _indications = true; }
    void disableIndications(const CmpiContext &) override { _indications = false; }

  private:
    // Enumeration and getInstance() both work from this list. The names w1 and p1 are repeated as
    // literals in the association code, so renaming one here means changing it there too. w2 has
    // no association.
    std::vector<std::string> _names() const {
        return kIsPeer ? std::vector<std::string>{"p1"} : std::vector<std::string>{"w1", "w2"};
    }
    // The role is tested first because kClass is Sample_Peer in the peer build, where a path named
    // w1 would otherwise be compared under the wrong class.
    bool _isW1(const CmpiObjectPath &path) const {
        return !kIsPeer && path == objectPath(_broker, kClass, "w1");
    }
    CmpiObjectPath _peerPath() const { return objectPath(_broker, "Sample_Peer", "p1"); }
    // Both keys are themselves object paths, so the link is identified by its two ends and has no
    // name of its own.
    CmpiObjectPath _linkPath() const {
        CmpiObjectPath link = makeCmpiObjectPath(_broker, kNameSpace, kAssociation);
        link.addKey("Antecedent", objectPath(_broker, kClass, "w1"));
        link.addKey("Dependent", _peerPath());
        return link;
    }

    // One property of each kind the providers use, each with its own type.
    CmpiInstance _instance(const std::string &name) const {
        CmpiInstance inst = makeCmpiInstance(_broker, objectPath(_broker, kClass, name));
        inst.addProperty("CreationClassName", kClass);
        inst.addProperty("Name", name);
        inst.addProperty("Built", sample_identity());
        inst.addProperty("Flag", true);
        inst.addProperty("Count", -7);
        // This value is above the signed 32-bit maximum of 2147483647 but fits in unsigned 32
        // bits, so a reader that mistakes the sign gets another number. Big (the 64-bit maximum),
        // Small (above 127) and Negative (below the 32-bit minimum) show a wrong width or sign in
        // the same way.
        inst.addProperty("Size", 4000000000u);
        inst.addProperty("Level", static_cast<unsigned short>(3));
        inst.addProperty("Big", 18446744073709551615ULL);
        inst.addProperty("Small", static_cast<unsigned char>(200));
        inst.addProperty("Negative", -9000000000LL);
        inst.addProperty("Ratio", 0.5);
        // 86400 seconds is one day, so as a time_t this is the start of 2 January 1970 in UTC. The
        // next property uses the overload with a flag, where true makes an interval, here of zero
        // length.
        inst.addProperty("When", makeCmpiDateTime(_broker, static_cast<time_t>(86400)));
        inst.addProperty("Elapsed", makeCmpiDateTime(_broker, 0ULL, true));
        CmpiArray levels = makeCmpiArray(_broker, 2, CMPI_uint16);
        levels.setElementAt(0, static_cast<unsigned short>(2));
        // Unlike the element before it, this one is passed as a plain int although the array holds
        // uint16.
        levels.setElementAt(1, 6);
        inst.addProperty("Levels", levels);
        CmpiArray labels = makeCmpiArray(_broker, 2, CMPI_string);
        labels.setElementAt(0, "first");
        // The text contains a printf conversion, so it would come back altered if a layer on the
        // way used it as a format string.
        labels.setElementAt(1, std::string("100%s done"));
        inst.addProperty("Labels", labels);
        if (!kIsPeer)
            inst.addProperty("Partner", _peerPath());
        return inst;
    }

    // Held by value because lookup() passes a temporary CmpiBroker to the constructor; a reference
    // would dangle once that call ended.
    CmpiBroker _broker;
    Logger _log;
    bool _indications = false;
};

// Guards g_provider, which lookup() sets and the destructor clears.
std::mutex g_lock;
SampleProvider *g_provider = nullptr;

// Clearing the pointer makes the next lookup() build a new provider. The comparison leaves it
// alone when it refers to a different object.
SampleProvider::~SampleProvider() {
    _log.info("dxtor()");
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_provider == this)
        g_provider = nullptr;
}

// All four factories come through here and get the same object, each call adding one reference. An
// unknown name yields null before the lock is taken or a provider is made.
CmpiProvider *lookup(const CMPIBroker *broker, const char *name) {
    if (CmpiName(name) != CmpiName(kProviderName))
        return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    // The broker argument matters only when the object is created; later calls get the existing
    // provider with the broker it already has.
    if (g_provider == nullptr)
        g_provider = new SampleProvider(CmpiBroker(broker));
    g_provider->incRefcount();
    return g_provider;
}

} // namespace

// C linkage keeps the names unmangled so that they can be looked up as symbols, and default
// visibility exports them even if the library is built with hidden symbols.
#define SAMPLE_EXPORT extern "C" __attribute__((visibility("default")))

// In the generic form of a CMPI factory the provider's name arrives as an argument instead of
// being part of the function name, so lookup() has to check it.
SAMPLE_EXPORT CMPIInstanceMI *_Generic_Create_InstanceMI(const CMPIBroker *broker,
                                                         const CMPIContext *, const char *name,
                                                         CMPIStatus *) {
    CmpiProvider *p = lookup(broker, name);
    // A static_cast cannot go down from a virtual base, so dynamic_cast is required. The null test
    // comes first because the result is dereferenced at once.
    return p != nullptr ? dynamic_cast<CmpiInstanceProvider *>(p)->getInstanceMI() : nullptr;
}

SAMPLE_EXPORT CMPIAssociationMI *_Generic_Create_AssociationMI(const CMPIBroker *broker,
                                                               const CMPIContext *,
                                                               const char *name, CMPIStatus *) {
    CmpiProvider *p = lookup(broker, name);
    return p != nullptr ? dynamic_cast<CmpiAssociationProvider *>(p)->getAssociationMI() : nullptr;
}

SAMPLE_EXPORT CMPIMethodMI *_Generic_Create_MethodMI(const CMPIBroker *broker, const CMPIContext *,
                                                     const char *name, CMPIStatus *) {
    CmpiProvider *p = lookup(broker, name);
    return p != nullptr ? dynamic_cast<CmpiMethodProvider *>(p)->getMethodMI() : nullptr;
}

SAMPLE_EXPORT CMPIIndicationMI *_Generic_Create_IndicationMI(const CMPIBroker *broker,
                                                             const CMPIContext *, const char *name,
                                                             CMPIStatus *) {
    CmpiProvider *p = lookup(broker, name);
    return p != nullptr ? dynamic_cast<CmpiIndicationProvider *>(p)->getIndicationMI() : nullptr;
}

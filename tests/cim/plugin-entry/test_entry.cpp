// The shared plug-in entry unit: the four generic factories and the
// registry behind them, driven through a probe plug-in whose creator is
// scripted. Each test loads its own copy of the plug-in, so each starts with
// an empty registry.
#include "EntryProbeControl.h"

#include <CmpiCpp.h>
#include <Logger.h>
#include <TestBroker.h>

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {
EntryProbeControl *g_control = nullptr;
}

extern "C" __attribute__((visibility("default"))) EntryProbeControl *zkl_entry_probe_control() {
    return g_control;
}

namespace {

typedef void *(*Factory)(const CMPIBroker *, const CMPIContext *, const char *, CMPIStatus *);

const char *const EXPORTS[4] = {"_Generic_Create_InstanceMI", "_Generic_Create_AssociationMI",
                                "_Generic_Create_MethodMI", "_Generic_Create_IndicationMI"};
enum { INSTANCE, ASSOCIATION, METHOD, INDICATION };

class EntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_control = &control;
        static int copies = 0;
        copy = "/tmp/zkl-entry-probe-" + std::to_string(getpid()) + "-" + std::to_string(++copies) +
               ".so";
        {
            std::ifstream in(ENTRY_PROBE_PLUGIN, std::ios::binary);
            std::ofstream out(copy, std::ios::binary);
            out << in.rdbuf();
        }
        handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        for (int i = 0; i < 4; ++i) {
            factories[i] = reinterpret_cast<Factory>(dlsym(handle, EXPORTS[i]));
            ASSERT_NE(factories[i], nullptr) << EXPORTS[i];
        }
    }
    void TearDown() override {
        // Hand every table back, so the provider is deleted before the
        // plug-in goes.
        for (auto &t : tables) {
            if (t.first == INSTANCE)
                static_cast<CMPIInstanceMI *>(t.second)->ft->cleanup(
                    static_cast<CMPIInstanceMI *>(t.second), nullptr, 1);
            else if (t.first == ASSOCIATION)
                static_cast<CMPIAssociationMI *>(t.second)->ft->cleanup(
                    static_cast<CMPIAssociationMI *>(t.second), nullptr, 1);
            else if (t.first == METHOD)
                static_cast<CMPIMethodMI *>(t.second)->ft->cleanup(
                    static_cast<CMPIMethodMI *>(t.second), nullptr, 1);
        }
        tables.clear();
        if (handle != nullptr)
            dlclose(handle);
        unlink(copy.c_str());
        g_control = nullptr;
    }
    void *call(int which, const char *name) {
        CMPIStatus status = {CMPI_RC_OK, nullptr};
        status.rc = static_cast<CMPIrc>(77); // must stay as it is
        void *table = factories[which](server.cmpi(), nullptr, name, &status);
        EXPECT_EQ(status.rc, 77);
        if (table != nullptr)
            tables.emplace_back(which, table);
        return table;
    }
    int refcount() const {
        return static_cast<CmpiCpp::CmpiProvider *>(control.provider)->getRefcount();
    }

    EntryProbeControl control;
    simbroker::TestBroker server;
    std::string copy;
    void *handle = nullptr;
    Factory factories[4] = {};
    std::vector<std::pair<int, void *>> tables;
};

TEST_F(EntryTest, OtherNamesGetNothingAndNothingIsLogged) {
    LogCapture capture;
    for (const char *name : {"ZKLBaseServer", "ZKLFan", "", "ZKLEntryProbeX"})
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(call(i, name), nullptr) << EXPORTS[i] << " " << name;
    // Nothing is stored: every call asks the creator again.
    EXPECT_EQ(control.calls, 16);
    EXPECT_EQ(control.creations, 0);
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(EntryTest, NoProviderNameGetsNothing) {
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(call(i, nullptr), nullptr);
    EXPECT_EQ(control.calls, 0);
}

TEST_F(EntryTest, OneProviderForEveryKindAndEveryHandOutCounted) {
    EXPECT_NE(call(INSTANCE, "ZKLEntryProbe"), nullptr);
    EXPECT_NE(call(ASSOCIATION, "ZKLEntryProbe"), nullptr);
    EXPECT_NE(call(METHOD, "ZKLEntryProbe"), nullptr);
    // The name comparison is the binding's, which ignores letter case.
    EXPECT_NE(call(INSTANCE, "zklentryprobe"), nullptr);
    EXPECT_EQ(control.creations, 1);
    EXPECT_EQ(control.calls, 1);
    EXPECT_EQ(refcount(), 4);
    // The probe has no indication interface: no table, but the hand-out
    // was counted.
    EXPECT_EQ(call(INDICATION, "ZKLEntryProbe"), nullptr);
    EXPECT_EQ(refcount(), 5);
    // Two tables of one kind lead to the same object.
    auto *a = static_cast<CMPIInstanceMI *>(tables[0].second);
    auto *b = static_cast<CMPIInstanceMI *>(tables[3].second);
    EXPECT_EQ(a->hdl, b->hdl);
    // The fifth count was never handed out as a table: lower it here.
    static_cast<CmpiCpp::CmpiProvider *>(control.provider)->decRefcount();
}

struct ThrowCase {
    int kind;
    int which;
    const char *line;
};

TEST_F(EntryTest, ACreationThatThrowsIsLoggedOnceAndTriedAgain) {
    const ThrowCase cases[] = {
        {EntryProbeControl::STATUS, METHOD,
         "_Generic_Create_MethodMI: ZKLEntryProbe constructor threw CmpiStatus exception: "},
        {EntryProbeControl::STD, INSTANCE,
         "_Generic_Create_InstanceMI: ZKLEntryProbe constructor threw std::exception: probe ran "
         "out"},
        {EntryProbeControl::OTHER, ASSOCIATION,
         "_Generic_Create_AssociationMI: ZKLEntryProbe constructor threw unknown exception"},
    };
    for (const ThrowCase &c : cases) {
        control.throwNext = c.kind;
        LogCapture capture;
        EXPECT_EQ(call(c.which, "ZKLEntryProbe"), nullptr);
        std::vector<LogRecord> records = capture.records();
        ASSERT_EQ(records.size(), 1u) << c.line;
        EXPECT_EQ(records[0].level, Logger::LEVEL_ERROR);
        EXPECT_EQ(records[0].source, "ZKLEntryProbe");
        EXPECT_EQ(records[0].text.rfind(c.line, 0), 0u) << records[0].text;
        EXPECT_EQ(control.creations, 0);
    }
    // The status text follows the prefix.
    control.throwNext = EntryProbeControl::STATUS;
    {
        LogCapture capture;
        call(METHOD, "ZKLEntryProbe");
        ASSERT_EQ(capture.texts().size(), 1u);
        EXPECT_NE(capture.texts()[0].find("probe refused"), std::string::npos);
    }
    // The registry kept nothing, and the mutex was released: the next call
    // builds the provider.
    EXPECT_NE(call(METHOD, "ZKLEntryProbe"), nullptr);
    EXPECT_EQ(control.creations, 1);
    EXPECT_EQ(refcount(), 1);
}

TEST_F(EntryTest, ConcurrentFirstCallsBuildOneProvider) {
    const int N = 8;
    std::vector<void *> got(N, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < N; ++i)
        threads.emplace_back([&, i] {
            CMPIStatus status = {CMPI_RC_OK, nullptr};
            got[i] = factories[INSTANCE](server.cmpi(), nullptr, "ZKLEntryProbe", &status);
        });
    for (auto &t : threads)
        t.join();
    for (void *t : got) {
        ASSERT_NE(t, nullptr);
        tables.emplace_back(INSTANCE, t);
    }
    EXPECT_EQ(control.creations, 1);
    EXPECT_EQ(refcount(), N);
}

} // namespace

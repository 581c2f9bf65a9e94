// Prints, through the libraries' own calls, what the data-access stand-ins
// report for the profile in $ZKL_MRA_DIR: one line per record, "-" for a
// getter that fails. Used by the run command and by end-to-end tests.
#include <cstdio>
#include <string>
#include <vector>

#include "BladeMRA.h"
#include "Logger.h"
#include "ComputerSystemMRA.h"
#include "FanMRA.h"
#include "MPMRA.h"
#include "SFWMRA.h"
#include "SmBios.h"
#include "ZKLPhysloc.h"

namespace {

// A non-zero code hides the value, so text a failing getter may have left in its argument is not
// printed as if it were real.
std::string field(int rc, const std::string &v) {
    return rc == 0 ? v : "-";
}

// The value is formatted only on success. The enum callers below cast to int first, so the output
// shows the numeric code of a status or state.
template <typename T> std::string num(int rc, T v) {
    return rc == 0 ? std::to_string(v) : "-";
}

// Calls a getter through a member pointer and keeps its code and text together. The parameter type
// also picks the overload: getChassisType exists with an int& and with a std::string&, and only
// the string one fits here.
template <typename Obj> std::string str(Obj &o, int (Obj::*getter)(std::string &)) {
    std::string v;
    int rc = (o.*getter)(v);
    return field(rc, v);
}

// The record is asked for only after scan() returned 0, and it is read while the reader is still
// in scope. A failed scan and a missing record both print "-", but the printed scan code tells
// them apart.
void dumpSmBios(Logger &log) {
    SmBios reader(log);
    int rc = reader.scan();
    const VRNServerSystemIdRecord *rec = rc == 0 ? reader.getVRNServerSystemId() : nullptr;
    std::printf("smbios scan=%d serverSystemId=%s\n", rc,
                rec != nullptr ? rec->serverSystemId.c_str() : "-");
}

// Prints the system line and then one line per LED. The two sources are independent: a null system
// source still lets the LED part run, while a null LED source ends the function.
void dumpComputerSystem(Logger &log) {
    ComputerSystemMRA *src = computerSystemMRAFactory(log);
    if (src == nullptr) {
        std::printf("computersystem source=null\n");
    } else {
        ComputerSystemMRADataObject d(log);
        // The code is printed, not tested, so the getters run even after a failed read and each
        // shows its own result.
        int rc = src->getFirstData(false, &d);
        int type = 0;
        int typeRc = d.getChassisType(type);
        operatingSystemEnum os = OS_TYPE_UNKNOWN;
        int osRc = d.getOSType(os);
        shutdownCauseEnum cause = SHUTDOWN_CAUSE_NONE;
        int causeRc = d.getShutdownCause(cause);
        bool post = false;
        int postRc = d.getPostErrOccurred(post);
        // The strings behind the c_str() calls are temporaries that live until the end of this
        // statement. Storing one of the pointers for later use would leave it dangling.
        std::printf("computersystem getFirstData=%d product=\"%s\" serial=%s uuid=%s "
                    "chassisType=%s (%s) os=%s \"%s\" shutdownCause=%s postErrors=%s\n",
                    rc, str(d, &ComputerSystemMRADataObject::getSystemProductName).c_str(),
                    str(d, &ComputerSystemMRADataObject::getSystemSerialNumber).c_str(),
                    str(d, &ComputerSystemMRADataObject::getSystemUUID).c_str(),
                    num(typeRc, type).c_str(),
                    str(d, &ComputerSystemMRADataObject::getChassisType).c_str(),
                    num(osRc, static_cast<int>(os)).c_str(),
                    str(d, &ComputerSystemMRADataObject::getHostOSName).c_str(),
                    num(causeRc, static_cast<int>(cause)).c_str(),
                    postRc == 0 ? (post ? "yes" : "no") : "-");
        delete src;
    }
    ComputerSystemLedMRA *leds = computerSystemLedMRAFactory(log);
    if (leds == nullptr) {
        std::printf("led source=null\n");
        return;
    }
    ComputerSystemMRALedDataObject led(log);
    // One data object is filled again for each LED. The loop stops at the first non-zero code, so
    // the end of the list and a read error look alike here, and a failing first read prints no
    // line.
    for (int rc = leds->getFirstData(false, &led); rc == 0; rc = leds->getNextData(false, &led)) {
        computerSystemLedTypeEnum t = CS_LED_TYPE_UNKNOWN;
        computerSystemLedStateEnum s = CS_LED_STATE_UNKNOWN;
        int trc = led.getComputerSystemLedType(t);
        int src2 = led.getComputerSystemLedState(s);
        std::printf("led type=%s state=%s\n", num(trc, static_cast<int>(t)).c_str(),
                    num(src2, static_cast<int>(s)).c_str());
    }
    delete leds;
}

// isBlade() has no return code of its own, so its yes or no is printed even when getFirstData
// failed. Read it together with the printed code.
void dumpBlade(Logger &log) {
    BladeMRA *src = BladeMRAFactory(log);
    if (src == nullptr) {
        std::printf("blade source=null\n");
        return;
    }
    BladeMRADataObject d(log);
    int rc = src->getFirstData(&d);
    std::printf("blade getFirstData=%d isBlade=%s enclosure=\"%s\" bay=%s\n", rc,
                d.isBlade() ? "yes" : "no", str(d, &BladeMRADataObject::getEnclosureName).c_str(),
                str(d, &BladeMRADataObject::getBladeBay).c_str());
    delete src;
}

// Lists the fans first and the redundancy groups after them, from two separate sources. A null fan
// source does not keep the groups from being printed.
void dumpFans(Logger &log) {
    FanMRA *fans = fanMRAFactory(log);
    if (fans == nullptr) {
        std::printf("fan source=null\n");
    } else {
        FanMRADataObject f(log);
        // A running number for the output, raised together with getNextData. The third fan
        // delivered is "fan 3", whatever the library calls it.
        int n = 1;
        for (int rc = fans->getFirstData(false, &f); rc == 0;
             rc = fans->getNextData(false, &f), ++n) {
            fanStatusEnum status = FAN_STATUS_UNKNOWN;
            int srs = f.getFanStatus(status);
            int speed = 0;
            int sps = f.getFanSpeed(speed);
            // The share is a float but is printed cut to a whole number, so 42.9 appears as 42.
            float pct = 0;
            int pps = f.getFanPercentSpeed(pct);
            int group = 0;
            int grs = f.getFanRedundancyGroupId(group);
            physloc_t loc;
            int lrs = f.getPhysLoc(loc);
            char pos[BMC_PHYSLOC_STR_SIZE];
            BMC_physloc_to_str(&loc, pos);
            std::printf("fan %d name=\"%s\" status=%s rpm=%s percent=%s group=%s at=%s \"%s\"\n", n,
                        str(f, &FanMRADataObject::getFanName).c_str(),
                        num(srs, static_cast<int>(status)).c_str(), num(sps, speed).c_str(),
                        pps == 0 ? std::to_string(static_cast<int>(pct)).c_str() : "-",
                        num(grs, group).c_str(), lrs == 0 ? pos : "-",
                        ZKL::ZKLPhysloc::physlocToHWLocation(loc).c_str());
        }
        delete fans;
    }
    FanRedundancyMRA *groups = fanRedundancyMRAFactory(log);
    if (groups == nullptr) {
        std::printf("group source=null\n");
        return;
    }
    FanMRARedundancyDataObject g(log);
    // The same first and next walk as for the fans. The group id printed here can be matched with
    // the group= column of the fan lines.
    for (int rc = groups->getFirstData(false, &g); rc == 0; rc = groups->getNextData(false, &g)) {
        int id = 0, min = 0, max = 0;
        fanRedundancyStateEnum state = FAN_REDUNDANCY_UNKNOWN;
        int irc = g.getFanRedundancyGroupId(id);
        int src2 = g.getFanRedundancyState(state);
        int mnr = g.getFanMinRequiredForRedundancyToRun(min);
        int mxr = g.getFanMaxSupportedForRedundancy(max);
        std::printf("group id=%s state=%s min=%s max=%s\n", num(irc, id).c_str(),
                    num(src2, static_cast<int>(state)).c_str(), num(mnr, min).c_str(),
                    num(mxr, max).c_str());
    }
    delete groups;
}

// getFirstData and getNextData of this source take only the data object, without the leading flag
// the fan and LED sources need.
void dumpFirmware(Logger &log) {
    SFWMRA *src = sfwMRAFactory(log);
    if (src == nullptr) {
        std::printf("firmware source=null\n");
        return;
    }
    SFWMRADataObject d(log);
    for (int rc = src->getFirstData(&d); rc == 0; rc = src->getNextData(&d)) {
        bool active = false;
        int arc = d.getSFWActive(active);
        std::printf("firmware name=\"%s\" version=%s active=%s\n",
                    str(d, &SFWMRADataObject::getSFWElementName).c_str(),
                    str(d, &SFWMRADataObject::getSFWVersion).c_str(),
                    arc == 0 ? (active ? "yes" : "no") : "-");
    }
    delete src;
}

} // namespace

// The order of the calls is the order of the output, and one logger serves all sources. The exit
// code is 0 even when sources are null or reads fail, so a test has to look at the printed text.
int main() {
    Logger log("mra_dump");
    dumpSmBios(log);
    dumpComputerSystem(log);
    dumpBlade(log);
    dumpFans(log);
    dumpFirmware(log);
    // Only the creation of this source is checked. Deleting a null pointer does nothing, so the
    // delete needs no test.
    MPMRA *mp = mpMRAFactory(log);
    std::printf("mp source=%s\n", mp != nullptr ? "ok" : "null");
    delete mp;
    return 0;
}

// Which classes each server line knows, in the order the catalogue tests
// their names.
#include "CatalogRows.h"

namespace ZKL {
namespace catalog {

namespace {

// Ties each indication class name to its table of alert rows, once per server line, and hands each
// line out as one Variant. The macro builds a ClassRows from a name and an array, and those
// entries fill one ordered list per line. A caller gets a list from generalVariant or
// quellmarkVariant, goes through its classes by count, and from the chosen class reaches the rows,
// again by count. The macro needs the array itself, with its bound visible: kFanGeneral, declared
// with 10 rows, gives 10, while a pointer would compile and give a wrong count.
#define ZKL_CLASS_ROWS(name, rows)                                                                 \
    { name, rows, sizeof rows / sizeof rows[0] }

// The position of an entry is part of its meaning, because names are tested from the top, so add
// or move entries with care. A table declared in CatalogRows.h can be reached through a Variant
// only once it is listed here or in the Quellmark list. ZKL_SASIndication and
// ZKL_QWInstallerIndication appear in this list alone, so the Quellmark line has no rows under
// those names.
const ClassRows kGeneralClasses[] = {
    ZKL_CLASS_ROWS("ZKL_FanIndication", kFanGeneral),
    ZKL_CLASS_ROWS("ZKL_PowerSupplyIndication", kPowerSupplyGeneral),
    ZKL_CLASS_ROWS("ZKL_BaseServerIndication", kBaseServerGeneral),
    ZKL_CLASS_ROWS("ZKL_CPUIndication", kCPUGeneral),
    ZKL_CLASS_ROWS("ZKL_MemoryIndication", kMemoryGeneral),
    ZKL_CLASS_ROWS("ZKL_RavelinIndication", kRavelinGeneral),
    ZKL_CLASS_ROWS("ZKL_RavelinCntlrIndication", kRavelinCntlrGeneral),
    ZKL_CLASS_ROWS("ZKL_RavelinStorageVolumeIndication", kRavelinStorageVolumeGeneral),
    ZKL_CLASS_ROWS("ZKL_RavelinDiskDriveIndication", kRavelinDiskDriveGeneral),
    ZKL_CLASS_ROWS("ZKL_RavelinStorageEnclosureIndication", kRavelinStorageEnclosureGeneral),
    ZKL_CLASS_ROWS("ZKL_RavelinStorageEnclosureTempIndication",
                   kRavelinStorageEnclosureTempGeneral),
    ZKL_CLASS_ROWS("ZKL_SensorIndication", kSensorGeneral),
    ZKL_CLASS_ROWS("ZKL_ConfigRecordLogIndication", kConfigRecordLogGeneral),
    ZKL_CLASS_ROWS("ZKL_EthernetIndication", kEthernetGeneral),
    ZKL_CLASS_ROWS("ZKL_SASIndication", kSASGeneral),
    ZKL_CLASS_ROWS("ZKL_MPIndication", kMPGeneral),
    ZKL_CLASS_ROWS("ZKL_QWInstallerIndication", kQWInstallerGeneral),
};

// Where the two lines' tables are the same, both name the general one.
const ClassRows kQuellmarkClasses[] = {
    ZKL_CLASS_ROWS("ZKL_FanIndication", kFanQuellmark),
    ZKL_CLASS_ROWS("ZKL_PowerSupplyIndication", kPowerSupplyQuellmark),
    ZKL_CLASS_ROWS("ZKL_BaseServerIndication", kBaseServerQuellmark),
    ZKL_CLASS_ROWS("ZKL_CPUIndication", kCPUQuellmark),
    ZKL_CLASS_ROWS("ZKL_MemoryIndication", kMemoryQuellmark),
    ZKL_CLASS_ROWS("ZKL_RavelinIndication", kRavelinGeneral),
    ZKL_CLASS_ROWS("ZKL_RavelinCntlrIndication", kRavelinCntlrGeneral),
    ZKL_CLASS_ROWS("ZKL_RavelinStorageVolumeIndication", kRavelinStorageVolumeGeneral),
    ZKL_CLASS_ROWS("ZKL_RavelinDiskDriveIndication", kRavelinDiskDriveQuellmark),
    ZKL_CLASS_ROWS("ZKL_RavelinStorageEnclosureIndication", kRavelinStorageEnclosureGeneral),
    ZKL_CLASS_ROWS("ZKL_RavelinStorageEnclosureTempIndication",
                   kRavelinStorageEnclosureTempGeneral),
    ZKL_CLASS_ROWS("ZKL_MCARecordLogIndication", kMCARecordLogQuellmark),
    ZKL_CLASS_ROWS("ZKL_SELRecordLogIndication", kSELRecordLogQuellmark),
    ZKL_CLASS_ROWS("ZKL_SensorIndication", kSensorQuellmark),
    ZKL_CLASS_ROWS("ZKL_ConfigRecordLogIndication", kConfigRecordLogGeneral),
    ZKL_CLASS_ROWS("ZKL_EthernetIndication", kEthernetQuellmark),
    ZKL_CLASS_ROWS("ZKL_MPIndication", kMPQuellmark),
};

#undef ZKL_CLASS_ROWS

} // namespace

// Returns a reference to one object that lives as long as the program, so a caller may keep the
// reference or the pointers inside it and must not free them. The list it points to is private to
// this source file, which makes this function the way in from outside.
const Variant &generalVariant() {
    // The initialisers are an array address and a size known at compile time, so the object needs
    // no run-time set-up and does not depend on the order in which other globals are initialised.
    // The count is taken from the array, so a new entry in the list is counted without an edit
    // here: the 17 entries give 17, with 16 as the last valid index.
    static const Variant variant = {kGeneralClasses,
                                    sizeof kGeneralClasses / sizeof kGeneralClasses[0]};
    return variant;
}

// Same contract as generalVariant, for the other list. Both lists have 17 entries, but equal
// counts do not mean equal classes: this one has ZKL_MCARecordLogIndication and
// ZKL_SELRecordLogIndication and lacks the SAS and QWInstaller classes. The two extra names sit
// before ZKL_SensorIndication, so index 11 is the sensor class in the general list and the MCA
// record log here. Find a class by its name, not by an index carried over from the other line.
const Variant &quellmarkVariant() {
    // This holds only the list pointer and its length. Six of the entries behind it point at
    // general tables, so changing a row in one of those tables changes what both lines report.
    static const Variant variant = {kQuellmarkClasses,
                                    sizeof kQuellmarkClasses / sizeof kQuellmarkClasses[0]};
    return variant;
}

} // namespace catalog
} // namespace ZKL

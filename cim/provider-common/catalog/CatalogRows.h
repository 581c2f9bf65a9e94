// The row tables of each indication class and server line.
#pragma once

#include "CatalogTables.h"

namespace ZKL {
namespace catalog {

// Declares the row tables so that the alert sources can define them and the index can take their
// addresses and sizes. A const array at namespace scope is local to its source file by default in
// C++, so a defining file must include this header to give its table external linkage. The bounds
// are needed for sizeof in the index, and must equal those in the definitions or the compiler
// rejects them. Extra initialisers are also an error, but too few compile and leave the last rows
// zeroed with null text pointers, so change the bound and the rows together.
extern const Row kFanGeneral[10];
extern const Row kFanQuellmark[1];
extern const Row kBaseServerGeneral[10];
extern const Row kBaseServerQuellmark[5];
// The order of declarations here has no effect on lookup. Base server comes before power supply in
// this header, while both class lists in the index put power supply first.
extern const Row kPowerSupplyGeneral[12];
extern const Row kPowerSupplyQuellmark[2];
extern const Row kCPUGeneral[4];
extern const Row kCPUQuellmark[1];
extern const Row kMemoryGeneral[5];
extern const Row kMemoryQuellmark[1];
extern const Row kSensorGeneral[3];
extern const Row kSensorQuellmark[1];
// Listed for both server lines, as are the controller, storage volume, enclosure, enclosure
// temperature and configuration record log tables. They have no Quellmark twin, so a change meant
// for one line needs a new table and a new entry in the index.
extern const Row kRavelinGeneral[7];
extern const Row kRavelinCntlrGeneral[2];
extern const Row kRavelinStorageVolumeGeneral[3];
extern const Row kRavelinDiskDriveGeneral[7];
// The disk drive class is the one among the Ravelin classes with a table for each line: 11 rows
// here against 7 in the general one.
extern const Row kRavelinDiskDriveQuellmark[11];
extern const Row kRavelinStorageEnclosureGeneral[6];
extern const Row kRavelinStorageEnclosureTempGeneral[3];
extern const Row kSASGeneral[20];
// This table and the SEL one below are listed for the Quellmark line only, just as the SAS and
// QWInstaller tables are listed for the general line only.
extern const Row kMCARecordLogQuellmark[1];
extern const Row kSELRecordLogQuellmark[1];
extern const Row kConfigRecordLogGeneral[2];
extern const Row kMPGeneral[8];
extern const Row kMPQuellmark[8];
extern const Row kQWInstallerGeneral[1];
// Both Ethernet tables have 17 rows, but the rows differ in order and in some texts, so one cannot
// stand in for the other.
extern const Row kEthernetGeneral[17];
extern const Row kEthernetQuellmark[17];

} // namespace catalog
} // namespace ZKL

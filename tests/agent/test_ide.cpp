/* The IDE module's parsing and arithmetic: PCI addresses as esxcfg-scsidevs
 * prints them, device uids, the names allowed into shell lines, the disk
 * record file between the collector and the agent, disk capacities (also
 * as a simulated disk answers READ CAPACITY), the command lines of the disk
 * discovery and the table registrations. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tvxIde2/data_access/ide_vmware.h"

namespace {

TEST(IdeParse, PciAddressWithAndWithoutDomain) {
    struct {
        const char *text;
        int rc, bus, device, function;
    } cases[] = {
        {"0:0:31.2", 0, 0, 31, 2},
        {"0000:00:31.2", 0, 0, 31, 2},
        {"0:5:0.0", 0, 5, 0, 0},
        {"00:31.2", 0, 0, 31, 2},
        {"2:0.1", 0, 2, 0, 1},
        {"0000:00:1f.2", -1, 0, 0, 0}, /* not decimal: no controller matches */
        {"", -1, 0, 0, 0},
        {"vmhba1", -1, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int b = -9, d = -9, f = -9;
        ASSERT_EQ(ide_parse_pci_address(c.text, &b, &d, &f), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(b, c.bus);
            EXPECT_EQ(d, c.device);
            EXPECT_EQ(f, c.function);
        }
    }
}

TEST(IdeParse, UidSplitCountsARunOfUnderscoresOnce) {
    struct {
        const char *uid, *model, *serial;
    } cases[] = {
        {"t10.ATA_____SD0500ATA03_________________________________WMAYP0123456_____", "SD0500ATA03",
         "WMAYP0123456"},
        {"t10.ATA_SD0250ATA01_9VM1ABCD", "SD0250ATA01", "9VM1ABCD"},
        {"mpx.vmhba32:C0:T0:L0", "", ""},
        {"t10.ATA_____ONLYMODEL", "ONLYMODEL", ""},
        {"t10.ATA__A__B__C__D__E", "A", "B"},
        {"t10.ATA_0123456789012345678901234567890123456789XYZ_S",
         "0123456789012345678901234567890123456789", "S"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uid);
        char model[41] = "old", serial[41] = "old";
        ide_split_uid(c.uid, model, serial);
        EXPECT_STREQ(model, c.model);
        EXPECT_STREQ(serial, c.serial);
    }
}

TEST(IdeParse, OnlyPlainNamesGoIntoShellLines) {
    struct {
        const char *name;
        int device, adapter;
    } cases[] = {
        {"/vmfs/devices/disks/t10.ATA_____SD0500ATA03_____WMAYP0123456_____", 1, 0},
        {"/dev/sda", 1, 0},
        {"mpx.vmhba32:C0:T0:L0", 1, 1},
        {"vmhba1", 1, 1},
        {"", 0, 0},
        {"/dev/sda;reboot", 0, 0},
        {"vmhba1`id`", 0, 0},
        {"a b", 0, 0},
        {"$(x)", 0, 0},
        {"x|y", 0, 0},
        {"x'y", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ide_safe_device_name(c.name), c.device);
        EXPECT_EQ(ide_safe_adapter_name(c.name), c.adapter);
    }
}

TEST(IdeCommands, DiscoveryCommandLines) {
    char line[512];
    snprintf(line, sizeof line, IDE_DEVICES_CMD, "/tmp/qz-sata.txt");
    EXPECT_STREQ(line, "esxcfg-scsidevs -c > /tmp/qz-sata.txt");
    snprintf(line, sizeof line, IDE_DEVICE_ADAPTERS_CMD, "/tmp/qz-sata.txt");
    EXPECT_STREQ(line, "esxcfg-scsidevs -A > /tmp/qz-sata.txt");
    snprintf(line, sizeof line, IDE_ADAPTERS_CMD, "/tmp/qz-sata.txt");
    EXPECT_STREQ(line, "esxcfg-scsidevs -a > /tmp/qz-sata.txt");
    ide_revision_cmd(line, sizeof line, "/tmp/qz-sata.txt");
    EXPECT_STREQ(line, "esxcfg-scsidevs -l | grep Revis > /tmp/qz-sata.txt");
    ide_partition_cmd(line, sizeof line, 'b', "/tmp/qz-sata.txt");
    EXPECT_STREQ(line, "fgrep -m 1 'sdb' /proc/partitions | awk '{print $3}' > /tmp/qz-sata.txt");
    snprintf(line, sizeof line, IDE_COUNT_CMD, "/tmp/qz-sata.txt");
    EXPECT_STREQ(line, "esxcfg-scsidevs -c | grep ATA|cut -d \" \" -f 7|wc -l > /tmp/qz-sata.txt");
    snprintf(line, sizeof line, IDE_LIST_CMD, "/tmp/qz-sata.txt");
    EXPECT_STREQ(line, "esxcfg-scsidevs -c | grep ATA > /tmp/qz-sata.txt");
}

/* The listing lines are matched word by word on the exact column: a uid or
 * name that looks like an option or a pattern is only text, and a name
 * inside another (sda in sdaa, vmhba1 in vmhba10) is not a match. */
TEST(IdeListings, LinesMatchOnTheirOwnColumn) {
    const char *ata = "t10.ATA_____SD0500ATA03_____WMAYP0123456_____";
    struct {
        int kind; /* 0 device listing, 1 device-adapter listing, 2 adapter listing */
        const char *line, *key;
        int rc;
        const char *out;
    } cases[] = {
        {0,
         "t10.ATA_____SD0500ATA03_____WMAYP0123456_____ Direct-Access    "
         "/vmfs/devices/disks/t10.ATA_____SD0500ATA03_____WMAYP0123456_____ 476940MB  NMP  "
         "Local ATA Disk (x)\n",
         "/vmfs/devices/disks/t10.ATA_____SD0500ATA03_____WMAYP0123456_____", 1, ata},
        {0, "-f/dev/zero  Direct-Access    /dev/sda   238475MB  NMP  Local ATA Disk\r\n",
         "/dev/sda", 1, "-f/dev/zero"},
        {0, "/sim/* Direct-Access /dev/sda 1MB", "/dev/sda", 1, "/sim/*"},
        {0, "aaa Direct-Access /dev/sdaa 1MB", "/dev/sda", 0, ""},
        {0, "aaa Direct-Access Local /dev/sda 1MB", "/dev/sda", 0, ""},
        {0, "Device UID   Device Type   Console Device", "Console", 0, ""},
        {0, "", "/dev/sda", 0, ""},
        {1, "vmhba1     t10.ATA_____SD0500ATA03_____WMAYP0123456_____\n", ata, 1, "vmhba1"},
        {1, "vmhba1     -f/dev/zero", "-f/dev/zero", 1, "vmhba1"},
        {1, "vmhba1     t10.ATA_____SD0500ATA03_____WMAYP0123456_____X", ata, 0, ""},
        {1, "vmhba1", ata, 0, ""},
        {2, "vmhba1  ahci   link-n/a  sata.vmhba1   (0:0:31.2) Intel SATA Controller (AHCI)\n",
         "vmhba1", 1, "0:0:31.2"},
        {2, "vmhba10 ahci   link-n/a  sata.vmhba10  (0:0:31.5) x", "vmhba1", 0, ""},
        {2, "vmhba0  mpt2sas link-n/a sas.vmhba1 (0:5:0.0) x", "vmhba1", 0, ""},
        {2, "vmhba1  ahci   link-n/a  sata.vmhba1   no address", "vmhba1", 0, ""},
        {2, "vmhba1  ahci   (0:0:31.2", "vmhba1", 1, "0:0:31.2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        char out[128] = "";
        int rc = c.kind == 0   ? ide_device_uid(c.line, c.key, out, sizeof out)
                 : c.kind == 1 ? ide_device_adapter(c.line, c.key, out, sizeof out)
                               : ide_adapter_address(c.line, c.key, out, sizeof out);
        EXPECT_EQ(rc, c.rc);
        if (c.rc) {
            EXPECT_STREQ(out, c.out);
        }
    }
    /* a word longer than its buffer is no match, not a cut one */
    std::string longUid(200, 'u');
    char uid[128];
    EXPECT_EQ(ide_device_uid((longUid + " Direct-Access /dev/sda 1MB").c_str(), "/dev/sda", uid,
                             sizeof uid),
              0);
    EXPECT_EQ(ide_adapter_address("vmhba1 (0:0:31.2)", "vmhba1", uid, 4), 0);
}

/* Capacity in 64 bits: the 32-bit product of the old arithmetic overflowed
 * for block lengths with an odd factor and went wrong from 2 MiB blocks. */
TEST(IdeCapacity, MegabytesFromLastBlockAndBlockLength) {
    struct {
        uint32_t lba, block;
        uint64_t mb;
    } cases[] = {
        {976773167, 512, 976773167u / 2048}, /* 500 GB, 512-byte blocks */
        {488378645, 4096, 1907729},          /* 2 TB, 4 KiB blocks */
        {1172123567, 520, 581268},           /* 520-byte blocks: 65 x lba overflows 32 bits */
        {4000, 2u << 20, 8000},              /* 2 MiB blocks */
        {0xFFFFFFFEu, 1u << 30, (uint64_t)0xFFFFFFFEu << 10},
        {100, 0, 0},
        {0, 512, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.lba) + " x " + std::to_string(c.block));
        EXPECT_EQ(ide_capacity_mb(c.lba, c.block), c.mb);
    }
}

/* READ CAPACITY(10) through SG_IO on a simulated disk (sim/preload's
 * ata_disk, linked in): its answer file holds what the disk hands back. */
TEST(IdeCapacity, ShortAnswerIsNoAnswer) {
    char dir[] = "/tmp/qzidecapXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string disk = std::string(dir) + "/sdq";
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
    setenv("SIM_DISK_DIR", dir, 1);
    setenv("SIM_DISK_LOG", (std::string(dir) + "/log").c_str(), 1);
    struct {
        const char *answer; /* hex bytes; NULL: the disk refuses the command */
        int rc, mb;
    } cases[] = {
        {"3a 38 60 2f 00 00 02 00", 0, 476940}, /* 500 GB in 512-byte blocks */
        {"3a 38 60 2f 00 00 02 00 ff ff", 0, 476940},
        {"3a 38 60 2f 00 00 02", -1, -1}, /* the block length cut short */
        {"3a 38 60 2f", -1, -1},
        {"", -1, -1},
        {NULL, -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "(refused)");
        std::string file = disk + "/readcap10.hex";
        unlink(file.c_str());
        if (c.answer)
            std::ofstream(file) << c.answer << "\n";
        int fd = open("/dev/sdq", O_RDWR);
        ASSERT_GE(fd, 0);
        int mb = 12345;
        EXPECT_EQ(do_read_capacity(fd, &mb, 'q'), c.rc);
        EXPECT_EQ(mb, c.mb);
        close(fd);
    }
    unsetenv("SIM_DISK_DIR");
    std::string cleanup = std::string("rm -rf ") + dir;
    ASSERT_EQ(system(cleanup.c_str()), 0);
}

std::string write_read(const ide_disk_record &in, ide_disk_record *out) {
    char *buf = NULL;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    ide_write_record(f, &in);
    fclose(f);
    std::string text(buf, len);
    free(buf);
    FILE *r = fmemopen((void *)text.data(), text.size(), "r");
    EXPECT_EQ(ide_read_record(r, out), 1);
    ide_disk_record next;
    EXPECT_EQ(ide_read_record(r, &next), 0);
    fclose(r);
    return text;
}

/* The record lines keep their layout; what comes back is what went in, also
 * with empty fields (no field moves into the next) and blanks inside one. */
TEST(IdeRecordFile, RecordsComeBackFieldByField) {
    struct {
        const char *serial, *model, *firmware, *text3;
        const char *serial_out, *model_out, *firmware_out;
    } cases[] = {
        {"WMAYP0123456", "SD0500ATA03", "SIM2", "WMAYP0123456  SD0500ATA03  SIM2\r\n",
         "WMAYP0123456", "SD0500ATA03", "SIM2"},
        {"", "SD0500ATA03", "SIM2", "  SD0500ATA03  SIM2\r\n", "", "SD0500ATA03", "SIM2"},
        {"", "", "", "    \r\n", "", "", ""},
        {"        9VM1ABCD", "WDC WD5000AAKX-0", "01.0", "9VM1ABCD  WDC WD5000AAKX-0  01.0\r\n",
         "9VM1ABCD", "WDC WD5000AAKX-0", "01.0"},
        {"S1", "A  B\tC   ", "F", "S1  A B C  F\r\n", "S1", "A B C", "F"},
        /* bytes a DisplayString may not hold count as the control characters do */
        {"\x80WMAYP\xff",
         "SD\xc3\xa9\x9f"
         "0500",
         "\xa0SIM2\x7f", "WMAYP  SD 0500  SIM2\r\n", "WMAYP", "SD 0500", "SIM2"},
        {"\xfe\xfe", "M\x01\x80\x1f\xffX", "\x81", "  M X  \r\n", "", "M X", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text3);
        ide_disk_record in;
        memset(&in, 0, sizeof in);
        in.host = 1;
        in.disk = 3;
        in.sizeMB = -1;
        strcpy(in.dname, "/dev/sdb");
        strcpy(in.serial, c.serial);
        strcpy(in.model, c.model);
        strcpy(in.firmware, c.firmware);
        ide_disk_record out;
        std::string text = write_read(in, &out);
        EXPECT_EQ(text, std::string("Host 1  Disk 3 Size -1 \r\ndname /dev/sdb \r\n") + c.text3);
        EXPECT_EQ(out.host, 1);
        EXPECT_EQ(out.disk, 3);
        EXPECT_EQ(out.sizeMB, -1);
        EXPECT_STREQ(out.dname, "/dev/sdb");
        EXPECT_STREQ(out.serial, c.serial_out);
        EXPECT_STREQ(out.model, c.model_out);
        EXPECT_STREQ(out.firmware, c.firmware_out);
    }
}

TEST(IdeRecordFile, TornOrForeignRecordsEndTheRead) {
    for (const char *text :
         {"", "Host 0  Disk 1 Size 5 \r\n", "Host 0  Disk 1 Size 5 \r\ndname /dev/sda \r\n",
          "garbage\r\ndname x \r\na  b  c\r\n",
          "Host 0  Disk 1 Size 5 \r\nname x \r\na  b  c\r\n"}) {
        SCOPED_TRACE(text);
        std::string copy(text);
        FILE *r = fmemopen((void *)copy.data(), copy.size() ? copy.size() : 1, "r");
        ide_disk_record rec;
        EXPECT_EQ(ide_read_record(r, &rec), 0);
        fclose(r);
    }
}

} // namespace

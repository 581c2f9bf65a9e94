// Rows of the SAS tables from a model built by hand: HBA rows numbered by
// list position, drive rows paired with the HBA rows in order, the served
// serial, and the remembered status that makes one trap per change.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "tvxScsi2/tvxSasMib.h"

namespace {

// A list of HBAs and drives built by hand. Its nodes come from SasGetMemory and are released
// together by FreeSasList when the Model goes out of scope, so the pointers returned by the add
// functions are borrowed and must not be freed by a test.
struct Model {
    SAS_LL_HEAD head{};
    SAS_LL_HBA *add_hba(uint32_t index) {
        SAS_LL_HBA *h = nullptr;
        EXPECT_EQ(SasGetMemory(sizeof *h, (void **)&h), 0);
        h->Data.Index = index;
        snprintf(h->Data.SerialNumber, sizeof h->Data.SerialNumber, "SN%u", index);
        // tail holds the address of a link, not of a node. On an empty list it is the address of
        // head.pHead, so the first HBA needs no case of its own.
        SAS_LL_HBA **tail = &head.pHead;
        while (*tail)
            tail = &(*tail)->pNext;
        *tail = h;
        return h;
    }
    // Each drive starts with a remembered status of 2, so a drive added with status 2 counts as
    // unchanged and one added with 3 as changed.
    SAS_LL_PHYDRV *add_drive(SAS_LL_HBA *h, uint32_t index, uint8_t status, uint8_t condition) {
        SAS_LL_PHYDRV *d = nullptr;
        EXPECT_EQ(SasGetMemory(sizeof *d, (void **)&d), 0);
        d->Data.Index = index;
        d->Data.Status = status;
        d->Data.Condition = condition;
        d->Data.OldStatus = 2;
        // The insertion returns the head of the list, which has to be stored back: the first drive
        // turns a null head into a real one.
        h->pPhyDrvHead = InsertPhyDrv(h->pPhyDrvHead, d);
        return d;
    }
    ~Model() { FreeSasList(&head); }
};

// The container types must be registered before the lookup. The name is a list split at the colon,
// so net-snmp falls back to table_container when nothing is registered under the table's own name.
// The caller frees the container.
netsnmp_container *rows_container(const char *name) {
    netsnmp_container_init_list();
    netsnmp_container *c = netsnmp_container_find(name);
    EXPECT_NE(c, nullptr);
    return c;
}

// Lists the rows in the container's own order, which the checks on rows[0], rows[1] and so on
// depend on. The pointers still belong to the container.
template <typename R> std::vector<R *> all(netsnmp_container *c) {
    std::vector<R *> out;
    netsnmp_iterator *it = CONTAINER_ITERATOR(c);
    for (void *r = ITERATOR_FIRST(it); r; r = ITERATOR_NEXT(it))
        out.push_back((R *)r);
    ITERATOR_RELEASE(it);
    return out;
}

// Walks the copy made by all(), because removing a row during a live iteration would upset the
// iterator. A row leaves the container before it is freed, so no dangling pointer stays behind.
template <typename R> void clear(netsnmp_container *c) {
    for (R *r : all<R>(c)) {
        CONTAINER_REMOVE(c, r);
        qz_table_free_entry(r);
    }
}

// Model indexes 0, 2 and 5 must come out as rows 1, 2 and 3. The second row still carries "SN2",
// so only the number is renewed and the data stays with its HBA.
TEST(SasRows, HbaRowsAreNumberedByListPosition) {
    Model m;
    m.add_hba(0);
    m.add_hba(2); // a gap in the enumeration
    m.add_hba(5);
    netsnmp_container *c = rows_container("tvxSasHbaTable:table_container");
    ASSERT_EQ(sas_hba_rows(c, &m.head), 0);
    auto rows = all<tvxSasHbaTable_entry>(c);
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < rows.size(); i++)
        EXPECT_EQ(rows[i]->tvxSasHbaIndex, i + 1);
    EXPECT_EQ(std::string(rows[1]->tvxSasHbaSerialNumber, rows[1]->tvxSasHbaSerialNumber_len),
              "SN2");
    clear<tvxSasHbaTable_entry>(c);
    CONTAINER_FREE(c);
}

TEST(SasRows, DrivesPairWithHbaRowsAndTrapOncePerChange) {
    Model m;
    SAS_LL_HBA *a = m.add_hba(0), *b = m.add_hba(3);
    SAS_LL_PHYDRV *ok = m.add_drive(a, 1, 2, 2);
    SAS_LL_PHYDRV *predicted = m.add_drive(a, 2, 3, 3);
    strcpy(predicted->Data.SerialNumber, "1234567890123456789012345678901234567890"); // 40
    predicted->Data.SerialNumber[39] = 'Z';
    m.add_drive(b, 7, 2, 2);
    netsnmp_container *hbas = rows_container("tvxSasHbaTable:table_container");
    // The HBA rows have to exist first, because sas_drive_rows takes each drive's HBA number from
    // them.
    ASSERT_EQ(sas_hba_rows(hbas, &m.head), 0);
    // one HBA row more than the model has HBAs: the pairing stops after the second
    tvxSasHbaTable_entry *extra = tvxSasHbaTable_createEntry(hbas, 3);
    extra->tvxSasHbaIndex = 3;
    CONTAINER_INSERT(hbas, extra);

    netsnmp_container *drives = rows_container("tvxSasPhyDrvTable:table_container");
    // The value 2 has its lowest bit clear, so the later check of that bit passes only if
    // sas_drive_rows has changed DiskCondition.
    DiskCondition = 2;
    sas_drive_rows(drives, hbas, &m.head);
    auto rows = all<tvxSasPhyDrvTable_entry>(drives);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->tvxSasPhyDrvHbaIndex, 1u);
    EXPECT_EQ(rows[0]->tvxSasPhyDrvIndex, 1u);
    EXPECT_EQ(rows[1]->tvxSasPhyDrvIndex, 2u);
    EXPECT_EQ(rows[2]->tvxSasPhyDrvHbaIndex, 2u); // the second HBA's row, not its model index 3
    EXPECT_EQ(rows[2]->tvxSasPhyDrvIndex, 7u);
    EXPECT_EQ(rows[1]->tvxSasPhyDrvSerialNumber_len, 40u);
    EXPECT_EQ(DiskCondition & 1, 1);
    // the status change was reported: the model remembers it
    EXPECT_EQ(predicted->Data.OldStatus, 3);
    EXPECT_EQ(ok->Data.OldStatus, 2);
    clear<tvxSasPhyDrvTable_entry>(drives);
    clear<tvxSasHbaTable_entry>(hbas);
    CONTAINER_FREE(drives);
    CONTAINER_FREE(hbas);
}

TEST(SasRows, ServedSerialIsCutTo40) {
    TVX_SAS_PHYSICAL d;
    memset(&d, 0, sizeof d);
    memset(d.SerialNumber, 'S', 40); // 40 characters and the NUL: the field is full
    tvxSasPhyDrvTable_entry row;
    memset(&row, 0, sizeof row);
    load_Disk_Data(&row, d);
    EXPECT_EQ(row.tvxSasPhyDrvSerialNumber_len, 40u);
    EXPECT_EQ(row.OldStatus, 0);
}

// Device answers may carry any byte; a DisplayString column holds none of
// the control characters, DEL or bytes 0x80-0xFF: each is served as a blank.
TEST(SasRows, TextColumnsServeNoBytesADisplayStringCannotHold) {
    const struct {
        const char *what, *text, *served;
    } cases[] = {
        {"printable text stays", "QZ      QZ15K0300SAS", "QZ      QZ15K0300SAS"},
        {"control characters", "QZ\x01\x1f\x7fX", "QZ   X"},
        {"bytes 0x80-0xFF", "\x80QZ\xa0\xc3\xa9\xff", " QZ    "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TVX_SAS_PHYSICAL d;
        memset(&d, 0, sizeof d);
        snprintf(d.Model, sizeof d.Model, "%s", c.text);
        snprintf(d.FWRev, sizeof d.FWRev, "%s", c.text);
        snprintf(d.SerialNumber, sizeof d.SerialNumber, "%s", c.text);
        tvxSasPhyDrvTable_entry row;
        memset(&row, 0, sizeof row);
        load_Disk_Data(&row, d);
        const std::string served(c.served);
        EXPECT_EQ(std::string(row.tvxSasPhyDrvModel, row.tvxSasPhyDrvModel_len), served);
        // snprintf has already cut the text to what the firmware field holds besides its NUL, so
        // the expected text is cut at the same place.
        EXPECT_EQ(std::string(row.tvxSasPhyDrvFWRev, row.tvxSasPhyDrvFWRev_len),
                  served.substr(0, sizeof d.FWRev - 1));
        EXPECT_EQ(std::string(row.tvxSasPhyDrvSerialNumber, row.tvxSasPhyDrvSerialNumber_len),
                  served);

        // The HBA serial is filled by sas_hba_rows and not by load_Disk_Data, so the same bytes
        // are sent down that path too.
        Model m;
        snprintf(m.add_hba(0)->Data.SerialNumber, sizeof d.SerialNumber, "%s", c.text);
        netsnmp_container *hbas = rows_container("tvxSasHbaTable:table_container");
        ASSERT_EQ(sas_hba_rows(hbas, &m.head), 0);
        auto rows = all<tvxSasHbaTable_entry>(hbas);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(std::string(rows[0]->tvxSasHbaSerialNumber, rows[0]->tvxSasHbaSerialNumber_len),
                  served);
        clear<tvxSasHbaTable_entry>(hbas);
        CONTAINER_FREE(hbas);
    }
}

// The ASN type is what a manager sees on the wire. Among the numeric drive columns only column 9
// is a counter; the others must be plain integers.
TEST(SasRows, ColumnTypes) {
    for (size_t i = 0; i < tvxSasPhyDrvTable.column_count; i++) {
        const qz_column_t &c = tvxSasPhyDrvTable.columns[i];
        if (c.kind == QZ_COL_LONG) {
            EXPECT_EQ(c.type, c.column == 9 ? ASN_COUNTER : ASN_INTEGER) << c.column;
        }
    }
    EXPECT_EQ(tvxSasPhyDrvTable.max_column, 17u);
    EXPECT_EQ(tvxSasHbaTable.max_column, 9u);
}

} // namespace

/* Sources of the software-version rows: the service console's packages
 * (classic ESX), the installed bundles (ESX/ESXi 4), the hypervisor's CIM
 * software identities (ESXi 5) and the adapter drivers. */
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <set>
#include <string>

#include "agent_globals.h"
#include "collector.h"
#include "tvxHost/libtvxhost/host_io.h"
#include "tvxHost/libtvxhost/host_words.h"
#include "tvxHost/tvxHostTables.h"
#include "tvxNic2/tvxNic.h"
#include "tvxScsi2/tvxScsi.h"

namespace {

const char kRpmFile[] = "/tmp/qz-rpm.txt";
// This is a printf format: "%%" becomes the single "%" that rpm expects, and "%s" takes the output
// file. The field order must match the positions swver_parse_rpms reads: name first, version
// second, build time fourth, summary fifth.
const char kRpmQuery[] =
    "rpm -qa --queryformat \"%%{NAME}++%%{VERSION}++%%{VENDOR}++%%{BUILDTIME}++%%{SUMMARY}+++ "
    "\n \" | grep  Brannock > %s 2>/dev/null";
const char kMaker[] = "Brannock-Tiller";
const char kMakerShort[] = "qz";
const char kNoData[] = "No Data available";
const char kUnknownVersion[] = " Unknown_Version_Number ";

/* Makes and inserts one row (type 1): -1 when it cannot be allocated,
 * else the insertion's result; a full table takes no more rows (1). */
int add_row(netsnmp_container *c, int index, int status, const char *name, const char *version,
            const unsigned char date[7], const char *desc) {
    // Callers stop only on a negative result. A full table or a refused insertion therefore lets
    // them read on to the end of their source without an error.
    if (!oxu_row_room("software-version table", (int)CONTAINER_SIZE(c)))
        return 1;
    netsnmp_swver_entry_t *row = netsnmp_swver_entry_create(index);
    if (!row)
        return -1;
    row->version_type = 1;
    row->version_status = status;
    qz_set_string(row->version_name, sizeof row->version_name, &row->version_name_len, name);
    qz_set_string(row->version_version, sizeof row->version_version, &row->version_version_len,
                  version);
    // The date is seven raw bytes that may include zeros, so its length is passed instead of
    // relying on a NUL.
    qz_set_bytes(row->version_date, sizeof row->version_date, &row->version_date_len, date, 7);
    qz_set_string(row->version_desc, sizeof row->version_desc, &row->version_desc_len, desc);
    qz_set_string(row->version_loc, sizeof row->version_loc, &row->version_loc_len, "");
    int rc = CONTAINER_INSERT(c, row);
    // After a refused insertion the row is still owned here.
    if (rc != 0)
        netsnmp_swver_entry_free(row);
    return rc;
}

void strip_line_end(char *s) {
    // strcspn gives the place of the first line-end character, or of the NUL when there is none,
    // so the write stays inside the string.
    s[strcspn(s, "\r\n")] = '\0';
}

/* ---- bundle detail lines ---- */

int key_line(const char *line, const char *key) {
    // The length test comes first so that line + 3 never points beyond the string. The key may
    // stand anywhere from column 3 on, even within the value.
    return strlen(line) > 3 && strstr(line + 3, key) != NULL;
}

// Values start at column 18 and only their first word is taken. A line of 18 characters or fewer
// gives an empty string.
void key_value(const char *line, char *out, size_t size) {
    out[0] = '\0';
    if (strlen(line) <= 18)
        return;
    char word[256] = "";
    sscanf(line + 18, "%255s", word);
    host_copy(out, size, word, size - 1);
}

/* The version of a VIB word: what follows its second '_' separator. */
void vib_version(const char *word, char *out, size_t size) {
    // "cross_qz-driver_400.1.2" gives "400.1.2", and "a__b_1_2" gives "1_2", since a run of '_'
    // counts as one separator. "a_b" ends before a second separator, so it gets the
    // unknown-version text.
    const char *p = word;
    for (int sep = 0; sep < 2; sep++) {
        while (*p == '_')
            p++;
        p += strcspn(p, "_");
        while (*p == '_')
            p++;
        if (!*p) {
            host_copy(out, size, kUnknownVersion, size - 1);
            return;
        }
    }
    host_copy(out, size, p, 255);
}

} // namespace

/* ---- packages (classic ESX) ---- */

int swver_parse_rpms(FILE *in, netsnmp_container *c) {
    char line[256];
    int index = 0;
    while (host_read_line(in, line, sizeof line)) {
        // The separator is a run of '+', so the "++" between two fields counts once. Fields the
        // line lacks stay NULL and are tested before use.
        char *f[6] = {NULL, NULL, NULL, NULL, NULL, NULL};
        host_split(line, "+", f, 6);
        char name[200], version[200], date14[32];
        host_copy(name, sizeof name, f[0] ? f[0] : "", 199);
        host_copy(version, sizeof version, f[1] ? f[1] : "", 199);
        // Fourteen zeros remain as the date when the line has no build time or it cannot be
        // converted.
        strcpy(date14, "00000000000000");
        if (f[3]) {
            // Seconds since the epoch become local time as YYYYMMDDHHMMSS: 1000000000 gives
            // "20010909014640" where local time is UTC.
            time_t t = (time_t)strtoll(f[3], NULL, 10);
            struct tm tm;
            if (localtime_r(&t, &tm))
                snprintf(date14, sizeof date14, "%4d%02d%02d%02d%02d%02d", tm.tm_year + 1900,
                         tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        }
        unsigned char date[7];
        ConvertChTime_2_NumTime(date14, date);
        // Packages get status 1, while the other sources in these functions pass 2. A line without
        // a summary gets the fixed no-data text as its description.
        if (add_row(c, index, 1, name, version, date, f[4] ? f[4] : kNoData) < 0)
            return 1;
        index++;
    }
    return 0;
}

int sw_ver_processing_for_rpms_installed(netsnmp_container *c) {
    char cmd[512];
    snprintf(cmd, sizeof cmd, kRpmQuery, kRpmFile);
    oxu_run_into(cmd, kRpmFile);
    FILE *in = oxu_fopen_data(kRpmFile);
    if (!in) {
        snmp_log(LOG_ERR, "tvxHost swver: Unable to open file %s\n", kRpmFile);
        return -1;
    }
    int rc = swver_parse_rpms(in, c);
    fclose(in);
    unlink(kRpmFile);
    return rc;
}

/* ---- bundles (ESX/ESXi 4, classic ESX) ---- */

bundle_st *sw_ver_preprocessing_for_bundles(int *count) {
    *count = 0;
    // The file is read twice, first to count the lines and then to fill a list of that size. The
    // caller must free the list; NULL means failure, not an empty list.
    FILE *in = oxu_fopen_data(hostInstFile);
    if (!in) {
        snmp_log(LOG_ERR, "tvxHost swver: Unable to open file %s\n", hostInstFile);
        return NULL;
    }
    char line[256];
    int n = 0;
    while (host_read_line(in, line, sizeof line) && oxu_row_room("bundle list", n))
        n++;
    // At least one element is asked for, because calloc may return NULL for zero elements and the
    // caller would take an empty file for a failure.
    bundle_st *list = (bundle_st *)calloc((size_t)(n ? n : 1), sizeof(bundle_st));
    if (!list) {
        snmp_log(LOG_ERR,
                 "tvxHost swver: Unable to allocate memory for installed Bundle names...\n");
        fclose(in);
        return NULL;
    }
    rewind(in);
    int i = 0;
    // The bound on i keeps the second pass inside the list even if the file has grown since the
    // count.
    while (i < n && host_read_line(in, line, sizeof line)) {
        // A blank line leaves the name empty, as calloc made it, but still takes an entry.
        sscanf(line, "%127s", list[i].bundle_name);
        i++;
    }
    fclose(in);
    unlink(hostInstFile);
    *count = i;
    return list;
}

// Scans the whole detail file once per bundle, so the blocks need not follow the order of the
// list. A block is read as ID, Release, Vendor and Summary on successive lines, then a "List" line
// and VIB names up to a blank line. A bundle that is not found adds no rows and is no error; 1 is
// returned only when a row cannot be allocated.
int swver_parse_bundles(FILE *detail, const bundle_st *bundles, int count, netsnmp_container *c) {
    /* kept from block to block, as a block may leave them out */
    char rel[256] = "", vendor[256] = "", desc[512] = "";
    char line[256], value[256];
    // Starts after the rows already present: with package rows 0 to 9 inserted, the first VIB gets
    // index 10.
    int index = (int)CONTAINER_SIZE(c);

    for (int b = 0; b < count; b++) {
        const char *id = bundles[b].bundle_name;
        rewind(detail);
        for (;;) {
            if (!host_read_line(detail, line, sizeof line))
                break;
            if (!key_line(line, "ID"))
                continue;
            key_value(line, value, sizeof value);
            // Only an exact match counts; one bundle name being the start of another does not
            // select its block.
            if (strcmp(value, id) != 0)
                continue;

            // From here lines are taken by position. One that lacks the expected key is still used
            // up, and the earlier value stays.
            if (!host_read_line(detail, line, sizeof line))
                break;
            if (key_line(line, "Release"))
                key_value(line, rel, sizeof rel);
            if (!host_read_line(detail, line, sizeof line))
                break;
            if (key_line(line, "Vendor"))
                key_value(line, vendor, sizeof vendor);
            // 15 is the full length of kMaker, so a longer vendor word that begins with it passes
            // too. For any other vendor the search for this bundle ends.
            if (strncmp(vendor, kMaker, 15) != 0)
                break;
            if (!host_read_line(detail, line, sizeof line))
                break;
            if (key_line(line, "Summary")) {
                char text[256];
                host_copy(text, sizeof text, strlen(line) > 18 ? line + 18 : "", 255);
                strip_line_end(text);
                // Cut at 238 characters. With the 48 fixed characters and a name of up to 127, the
                // description is at most 413 characters and fits desc.
                text[238 < sizeof text ? 238 : sizeof text - 1] = '\0';
                snprintf(desc, sizeof desc, "Constituent VIB found in bundle [%s] described as %s",
                         id, text);
            }
            int list = 0;
            // Lines between the summary and the list are skipped. If the file ends first, the
            // bundle gets no rows from this block.
            while (host_read_line(detail, line, sizeof line))
                if (key_line(line, "List")) {
                    list = 1;
                    break;
                }
            if (!list)
                break;

            char date14[16];
            unsigned char date[7];
            // The date is worked out once per block and shared by all rows of its VIB list.
            process_rel_date(id, rel, date14);
            ConvertChTime_2_NumTime(date14, date);

            int more = 1;
            for (;;) {
                if (!host_read_line(detail, line, sizeof line)) {
                    more = 0;
                    break;
                }
                char word[256] = "";
                // A blank line yields no word and closes the list. The outer loop then searches on
                // from there, so a second block with the same ID adds its rows as well.
                if (sscanf(line, "%255s", word) != 1)
                    break; /* end of the VIB list */
                char version[256];
                vib_version(word, version, sizeof version);
                // The row's name is the whole VIB word, version part included.
                if (add_row(c, index, 2, word, version, date, desc) < 0)
                    return 1;
                index++;
            }
            // The file ended inside the list, so there is nothing left to search for this bundle.
            if (!more)
                break;
        }
    }
    return 0;
}

// Owns the bundle list from here on and frees it both when the detail file cannot be opened and
// after the parse. The list is read first, since it decides which blocks of the detail file are
// wanted.
int sw_ver_processing_for_bundles_installed(netsnmp_container *c) {
    int count = 0;
    bundle_st *list = sw_ver_preprocessing_for_bundles(&count);
    if (!list)
        return -1;
    FILE *detail = oxu_fopen_data(hostBundleFile);
    if (!detail) {
        snmp_log(LOG_ERR, "tvxHost swver: Unable to open file %s\n", hostBundleFile);
        free(list);
        return -1;
    }
    int rc = swver_parse_bundles(detail, list, count, c);
    fclose(detail);
    unlink(hostBundleFile);
    free(list);
    return rc;
}

/* ---- CIM software identities (ESXi 5) ---- */

namespace {

/* What one software identity instance of the dump has told so far. */
struct swidentity {
    int candidate; /* made by the maker */
    int element;   /* its ElementName was seen */
    char rel[40], desc[256], version[256], name[100];
};

/* The row of a finished instance: -1 when it cannot be allocated. */
int swidentity_row(netsnmp_container *c, const swidentity &s, int *index) {
    // Other makers' instances and those without an ElementName use up no index. The zeroed record
    // before the first InstanceID is dropped here too.
    if (!s.candidate || !s.element)
        return 0;
    unsigned char date[7];
    ConvertChTime_2_NumTime(s.rel, date);
    if (add_row(c, *index, 2, s.name, s.version, date, s.desc) < 0)
        return -1;
    (*index)++;
    return 0;
}

} // namespace

int swver_parse_swidentity(FILE *in, netsnmp_container *c) {
    /* One row per instance of the maker, made when the instance ends, so
     * that each row carries that instance's own values whatever the order
     * of its property lines. */
    char line[400];
    swidentity cur;
    memset(&cur, 0, sizeof cur);
    int index = 0;

    while (host_read_line(in, line, sizeof line)) {
        char key[400], val[400];
        // key and val are as large as line, so neither can overflow. val gets only the first word
        // after " = ", and lines without a value are skipped.
        if (sscanf(line, "%399s = %399s", key, val) < 2)
            continue;
        if (strcmp(key, "InstanceID") == 0) {
            // An InstanceID line ends the previous instance, so its row is made before the record
            // is cleared for the new one. Without the clearing, a property missing from the new
            // instance would show the old one's value.
            if (swidentity_row(c, cur, &index) < 0)
                return -1;
            memset(&cur, 0, sizeof cur);
            continue;
        }
        // Another maker's line leaves candidate at 0 and falls through the tests below without
        // effect.
        if (strcmp(key, "Manufacturer") == 0 &&
            (strcmp(val, kMaker) == 0 || strcmp(val, kMakerShort) == 0)) {
            cur.candidate = 1;
            continue;
        }
        if (strcmp(key, "ReleaseDate") == 0) {
            // Drops the fraction and time zone of a CIM date: "20110801000000.000000+000" becomes
            // "20110801000000".
            val[strcspn(val, ".")] = '\0';
            host_copy(cur.rel, sizeof cur.rel, val, 39);
        } else if (strcmp(key, "Description") == 0) {
            // val holds just one word, so the text is taken from the line itself. strstr cannot
            // fail, because key was read from this same line. "Description = Fast driver! More"
            // gives "Fast driver".
            const char *p = strstr(line, key) + strlen(key);
            if (*p == ' ')
                p++;
            if (*p == '=')
                p++;
            if (*p == ' ')
                p++;
            char text[400];
            host_copy(text, sizeof text, p, sizeof text - 1);
            text[strcspn(text, "!\r\n")] = '\0';
            host_copy(cur.desc, sizeof cur.desc, text, 255);
        } else if (strcmp(key, "VersionString") == 0) {
            host_copy(cur.version, sizeof cur.version, val, 255);
        } else if (strcmp(key, "ElementName") == 0) {
            host_copy(cur.name, sizeof cur.name, val, 99);
            cur.element = 1;
        }
    }
    // No InstanceID follows the last instance, so the end of the file has to make its row.
    return swidentity_row(c, cur, &index);
}

// The dump is removed after parsing, whatever the result, so that a later load cannot read the
// same identities again.
int sw_ver_Processing_for_ESXi_50_vibs(netsnmp_container *c) {
    FILE *in = oxu_fopen_data(hostSwverFile);
    if (!in) {
        snmp_log(LOG_ERR, "tvxHost swver: Unable to open file %s\n", hostSwverFile);
        return -1;
    }
    int rc = swver_parse_swidentity(in, c);
    fclose(in);
    unlink(hostSwverFile);
    return rc;
}

/* ---- adapter drivers ---- */

int sw_ver_get_driver_info(netsnmp_container *c) {
    int rc = 0;
    // Driver rows are numbered on from those the other sources inserted, which is why this
    // function has to run last.
    int index = (int)CONTAINER_SIZE(c);
    /* Names already given a row in this pass; no fixed limit, so that a
     * host with many drivers still gets one row per driver. */
    std::set<std::string> taken;

    // The mutex stays held while the model's strings are copied and the rows are made, so each way
    // out of the loop must release it.
    lock_mibvar_mutex();
    tvxNic_t *nic = pstrGetNicMibVariables();
    for (int i = 0; nic && nic->pIfPhys && i < nic->NumPhysNics; i++) {
        const tvxNicIfPhysical_t *p = &nic->pIfPhys[i];
        char driver[sizeof p->pchDriverName];
        // Copied first so that the name ends in a NUL even if it fills its whole field.
        host_copy(driver, sizeof driver, p->pchDriverName, sizeof driver - 1);
        // Several ports on one driver give a single row, and its description names the first
        // adapter met.
        if (!taken.insert(driver).second)
            continue;
        char version[sizeof p->pchDriverVersion], when[sizeof p->pchDriverDate];
        host_copy(version, sizeof version, p->pchDriverVersion, sizeof version - 1);
        host_copy(when, sizeof when, p->pchDriverDate, sizeof when - 1);
        char date14[16], desc[300];
        unsigned char date[7];
        process_rel_date("NIC Driver", when, date14);
        ConvertChTime_2_NumTime(date14, date);
        // The adapter name is limited to 256 characters, which with "Driver for " makes 267 and
        // fits desc.
        snprintf(desc, sizeof desc, "Driver for %.256s", p->AdapterName);
        rc = add_row(c, index, 2, driver, version, date, desc);
        if (rc < 0) {
            unlock_mibvar_mutex();
            return 1;
        }
        index++;
    }
    unlock_mibvar_mutex();

    /* SAS HBA drivers, under the SAS model's own mutex (never with the NIC
     * mutex held); names are distinct within this pass only. */
    taken.clear();
    lock_sas_mutex();
    SAS_LL_HEAD *sas = getSasList();
    // A missing list is treated like an empty one and adds no rows.
    for (const SAS_LL_HBA *h = sas ? sas->pHead : NULL; h; h = h->pNext) {
        const TVX_SAS_HBA &d = h->Data;
        char driver[sizeof d.driverName];
        host_copy(driver, sizeof driver, d.driverName, sizeof driver - 1);
        // A name already used for a NIC driver still gets a row here, as the set was emptied
        // between the passes.
        if (!taken.insert(driver).second)
            continue;
        char version[sizeof d.driverVersion], when[sizeof d.driverDate], desc[sizeof d.driverDesc];
        host_copy(version, sizeof version, d.driverVersion, sizeof version - 1);
        host_copy(when, sizeof when, d.driverDate, sizeof when - 1);
        host_copy(desc, sizeof desc, d.driverDesc, sizeof desc - 1);
        char date14[16];
        unsigned char date[7];
        process_rel_date("SAS HBA Driver", when, date14);
        ConvertChTime_2_NumTime(date14, date);
        rc = add_row(c, index, 2, driver, version, date, desc);
        if (rc < 0) {
            unlock_sas_mutex();
            return 1;
        }
        index++;
    }
    unlock_sas_mutex();
    return rc;
}

// Chooses the sources by platform, then adds the drivers. On classic hosts a failure to read the
// packages is ignored and the bundles' result alone decides; if the deciding source fails, its
// result is returned and no driver rows are added.
int netsnmp_arch_swver_table_container_load(netsnmp_container *c) {
    int rc;
    if (isVMwareClassic) {
        sw_ver_processing_for_rpms_installed(c);
        rc = sw_ver_processing_for_bundles_installed(c);
    } else if (isVMwareESXi_5) {
        rc = sw_ver_Processing_for_ESXi_50_vibs(c);
    } else {
        rc = sw_ver_processing_for_bundles_installed(c);
    }
    if (rc != 0)
        return rc;
    return sw_ver_get_driver_info(c);
}

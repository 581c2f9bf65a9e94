/* The fixed rules of the SAS drive records: capacity, speed bands, SMART,
 * grown defects, solid-state wear, drive status and condition, ageing of
 * missing drives, and the per-model connector names and internal ports. */
#ifndef QZ_SAS_RULES_H
#define QZ_SAS_RULES_H

#include <stddef.h>
#include <stdint.h>

#define SAS_UNKNOWN_VALUE 0xFFFFFFFFu

/* Capacity in MiB of blocks x block_size: 0 for a block size of 0 or above
 * 1 MiB; at most 0xFFFFFFFF. */
uint32_t sas_capacity_mib(uint64_t blocks, uint32_t block_size);

/* Rotational speed code from rpm: 2 (7,200), 3 (10,000), 4 (15,000), 1 other. */
uint8_t sas_speed_code(unsigned rpm);

/* PredictiveFailure from the informational-exceptions sense code. */
uint8_t sas_predictive_failure(uint8_t asc, uint8_t ascq);

/* Grown-defect entries in a list of list_length bytes of that format. */
uint32_t sas_grown_defect_count(unsigned list_length, unsigned format);

/* Hours left before the endurance is used up, from power-on hours and the
 * part used (hundredths of a percent); SAS_UNKNOWN_VALUE when either is 0 or
 * unknown; 0 once the endurance is used up. */
uint32_t sas_ssd_hours_remaining(uint32_t power_on_hours, uint32_t endurance_used);

/* Wear status (phyDrvSSDWearStatus); *worn_out is set to 1 when the drive
 * status must become 10 (worn out), else left alone. */
uint8_t sas_ssd_wear_status(uint32_t power_on_hours, uint32_t endurance_used,
                            uint32_t hours_remaining, int smart_trip, int log_invalid,
                            int *worn_out);

/* Condition of a drive status. */
uint8_t sas_drive_condition(uint8_t status);

/* Status after SMART and the carrier: 1 or 2 with a predicted failure gives
 * 3; a failed carrier authentication (3) gives 12 unless the drive is failed
 * (5). */
uint8_t sas_finish_drive_status(uint8_t status, uint8_t predictive_failure, uint8_t authentication);

/* A drive not seen in a pass. */
enum sas_unseen_action {
    SAS_UNSEEN_KEEP,    /* 0 and 1: unchanged, still listed */
    SAS_UNSEEN_MISSING, /* turned into its missing status (*status changed) */
    SAS_UNSEEN_GONE     /* already missing: remove unless a logical-drive member */
};
enum sas_unseen_action sas_unseen_drive(uint8_t *status);

/* Hourly countdown of a drive: updates *polls_remaining (and *poll_time when
 * it is cut to 3,600 s). The hourly reads are due when it leaves 0. */
void sas_hourly_countdown(uint32_t *poll_time, uint32_t *polls_remaining);

/* Connector name of an HBA phy ("??" for unknown models and connectors). */
const char *sas_connector_name(uint8_t hba_model, unsigned phy);

/* 1 when the phy of an HBA of that model is an internal port. */
int sas_is_internal_port(uint8_t hba_model, unsigned phy);

/* 1 for the HBA models whose connectors are known (3 to 13). */
int sas_known_hba_model(uint8_t hba_model);

#endif

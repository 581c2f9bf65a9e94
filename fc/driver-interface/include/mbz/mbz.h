/* libmbz: the Fibre Channel adapter driver-interface library. */
#ifndef MBZ_H
#define MBZ_H

#include "mbz_types.h"
#include "mbz_device.h"
#include "mbz_commands.h"
#include "mbz_mailbox.h"
#include "mbz_config.h"
#include "mbz_events.h"
#include "mbz_sandiag.h"

#endif

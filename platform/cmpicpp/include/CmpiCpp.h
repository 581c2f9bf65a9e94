// The CMPI class binding, whole.
#ifndef ZKL_CMPICPP_H
#define ZKL_CMPICPP_H

#include "CmpiMBService.h"
#include "CmpiProvider.h"
#include "CmpiValues.h"

#endif // ZKL_CMPICPP_H

// Visibility of libZKLCommon: everything is hidden unless marked.
#pragma once

#define ZKL_COMMON_API __attribute__((visibility("default")))

/*
 * CMPI 2.0 operating-system types for POSIX hosts: the thread, key, mutex
 * and condition handles of the broker's extended function table.
 */
#ifndef ZKL_CMPIOS_H
#define ZKL_CMPIOS_H

#include <pthread.h>
#include <time.h>

#define CMPI_THREAD_RETURN void *
#define CMPI_THREAD_TYPE void *
#define CMPI_MUTEX_TYPE void *
#define CMPI_COND_TYPE void *
#define CMPI_THREAD_CDECL
#define CMPI_THREAD_KEY_TYPE pthread_key_t

#define CMPI_EXTERN_C extern "C"

#endif /* ZKL_CMPIOS_H */

/* libkvtplatform: the platform services that the device link system expects
 * and Linux does not offer under these names. Plain C, so that every layer and
 * outside callers can use it. Nothing here throws; failures are reported by the
 * documented return value and, for the socket wrappers, a negative errno.
 *
 * Only this library and libws2_32 include Linux-only headers for sockets,
 * adapters, files, processes and dynamic loading.
 */
#ifndef KVT_PLATFORM_H
#define KVT_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#if defined(KVT_PLATFORM_BUILD)
#define KVT_PLATFORM_API __attribute__((visibility("default")))
#else
#define KVT_PLATFORM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- time ---------------------------------------------------------------- */

/* Milliseconds of CLOCK_MONOTONIC as an unsigned 32-bit value that wraps. */
KVT_PLATFORM_API uint32_t GetTickCount(void);
/* Sleeps the calling thread for the given milliseconds (0 yields). */
KVT_PLATFORM_API void Sleep(uint32_t milliseconds);

/* ---- global memory and process heap handed to callers --------------------- */

typedef void* HGLOBAL;
typedef void* HANDLE;

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define HEAP_ZERO_MEMORY 0x00000008u

/* A block of `bytes` bytes; NULL when out of memory. */
KVT_PLATFORM_API HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes);
/* The block's data; NULL for a NULL or unknown handle. */
KVT_PLATFORM_API void* GlobalLock(HGLOBAL block);
/* Non-zero while the block is still locked by another GlobalLock. */
KVT_PLATFORM_API int GlobalUnlock(HGLOBAL block);
/* NULL on success, the handle itself when it is not a block of ours. */
KVT_PLATFORM_API HGLOBAL GlobalFree(HGLOBAL block);
/* The handle of the block whose data starts at `data`; NULL otherwise. */
KVT_PLATFORM_API HGLOBAL GlobalHandle(const void* data);
KVT_PLATFORM_API size_t GlobalSize(HGLOBAL block);

KVT_PLATFORM_API HANDLE GetProcessHeap(void);
KVT_PLATFORM_API void* HeapAlloc(HANDLE heap, uint32_t flags, size_t bytes);
KVT_PLATFORM_API void* HeapReAlloc(HANDLE heap, uint32_t flags, void* data, size_t bytes);
/* Non-zero on success. */
KVT_PLATFORM_API int HeapFree(HANDLE heap, uint32_t flags, void* data);

/* ---- event objects -------------------------------------------------------- */

typedef struct kvt_event* kvt_event_t;

#define KVT_WAIT_OBJECT_0 0u
#define KVT_WAIT_TIMEOUT 258u
#define KVT_WAIT_FAILED 0xFFFFFFFFu
#define KVT_INFINITE 0xFFFFFFFFu

/* NULL when out of memory. A manual-reset event stays set until reset; an
 * auto-reset event releases one waiter and clears itself. */
KVT_PLATFORM_API kvt_event_t kvt_event_create(int manual_reset, int initially_set);
KVT_PLATFORM_API int kvt_event_set(kvt_event_t event);
KVT_PLATFORM_API int kvt_event_reset(kvt_event_t event);
/* KVT_WAIT_OBJECT_0, KVT_WAIT_TIMEOUT, or KVT_WAIT_FAILED for a NULL event. */
KVT_PLATFORM_API uint32_t kvt_event_wait(kvt_event_t event, uint32_t milliseconds);
KVT_PLATFORM_API void kvt_event_close(kvt_event_t event);

/* ---- loaded libraries ----------------------------------------------------- */

/* Full path of the shared object (or program) that contains `address`, e.g. a
 * function of the caller's own library. Returns the length written (without the
 * terminator), or -1 when unknown or when it does not fit `size` bytes. */
KVT_PLATFORM_API int kvt_module_path(const void* address, char* out, size_t size);
/* The folder part of kvt_module_path, without a trailing '/'. Same results. */
KVT_PLATFORM_API int kvt_module_dir(const void* address, char* out, size_t size);

/* Loads a shared object by path, local binding; NULL when it cannot be loaded. */
KVT_PLATFORM_API void* kvt_library_load(const char* path);
/* Address of a function or variable that the library itself exports; NULL when
 * it lacks it (definitions in its dependencies do not count). */
KVT_PLATFORM_API void* kvt_library_symbol(void* library, const char* name);
KVT_PLATFORM_API void kvt_library_free(void* library);
/* Address of `name` in any object already loaded in the process (without
 * loading anything); NULL when no loaded object exports it. */
KVT_PLATFORM_API void* kvt_loaded_symbol(const char* name);
/* The same, for a function to be called while another thread may unload its
 * library: *library receives a reference that keeps the object loaded until
 * the caller releases it with kvt_library_free (NULL when none is needed, as
 * for the program itself). Cheap when called again while no object was loaded
 * or unloaded meanwhile. NULL when no loaded object exports `name`. */
KVT_PLATFORM_API void* kvt_loaded_symbol_held(const char* name, void** library);

#ifdef __cplusplus
}
#endif

#endif

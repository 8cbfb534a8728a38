/* The machine-wide application-data folder ("common application data"). */
#ifndef KVT_APP_FOLDERS_H
#define KVT_APP_FOLDERS_H

#include "kvt/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The common application-data folder: $KVT_COMMON_APPDATA when set and not
 * empty, else "/var/lib". Succeeds only when that path is an existing folder,
 * so that callers can fall back (on ALLUSERSPROFILE) otherwise. Writes the
 * path, NUL-terminated and without a trailing '/', and returns its length; -1
 * when the folder does not exist or the path does not fit `size` bytes. */
KVT_PLATFORM_API int kvt_common_appdata_folder(char* out, size_t size);

#ifdef __cplusplus
}
#endif

#endif

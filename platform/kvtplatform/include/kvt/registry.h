/* The registry store: hierarchical keys with typed values, one SQLite database
 * file per hive.
 *
 * Where the hives live:
 *   user hive     $KVT_REGISTRY_USER, else $XDG_CONFIG_HOME/kvt/registry.db
 *                 (when XDG_CONFIG_HOME is an absolute path), else
 *                 $HOME/.config/kvt/registry.db. Created with mode 0600 (its
 *                 folders 0700 when they are created).
 *   machine hive  $KVT_REGISTRY_MACHINE, else /var/lib/kvt/registry.db.
 *                 Created with mode 0644 (folders 0755); only who may write
 *                 the file changes it, everyone else reads it.
 * The overrides are full file paths; tests point them at temporary folders.
 *
 * Key paths are key names separated by backslashes, as on the original
 * platform ("Software\\kvt Measurement and Control\\kvt DEVICES"); NULL or ""
 * is the hive's root key. A path with an empty name (a leading, trailing or
 * doubled backslash) or a name longer than 255 bytes is invalid (87). Key and
 * value names compare case-insensitively for ASCII letters; other bytes
 * compare exactly. A value name of NULL or "" is the key's default value.
 *
 * Value types: KVT_REG_SZ (text; a text stored without its terminating NUL is
 * stored with one added, so that it always reads back terminated),
 * KVT_REG_BINARY (any bytes), KVT_REG_DWORD (exactly 4 bytes, little-endian).
 * Other type numbers are refused (87).
 *
 * Several processes and threads may use a hive at once: every change is one
 * SQLite transaction, and a call waits at most KVT_REG_BUSY_WAIT_MS for a lock
 * that another connection holds, then gives 1460.
 *
 * Every function returns 0 on success or one of these error numbers:
 *   2     not found (key, value or hive file)
 *   5     access denied (change through a read-only handle, file not writable)
 *   6     invalid handle (NULL)
 *   8     not enough memory
 *   87    invalid parameter
 *   234   more data: the buffer is too small; the size is set to what is needed
 *   259   no more items (enumeration index past the last value)
 *   1009  the hive file is not a database
 *   1015  the hive database is damaged
 *   1016  I/O error on the hive file
 *   1460  time-out: the database stayed locked longer than the busy wait
 * Nothing here throws.
 */
#ifndef KVT_REGISTRY_H
#define KVT_REGISTRY_H

#include <stdint.h>

#include "kvt/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { KVT_HKEY_CURRENT_USER = 1, KVT_HKEY_LOCAL_MACHINE = 2 } kvt_hive;

#define KVT_REG_SZ 1
#define KVT_REG_BINARY 3
#define KVT_REG_DWORD 4

#define KVT_REG_ERROR_NOT_FOUND 2
#define KVT_REG_ERROR_ACCESS_DENIED 5
#define KVT_REG_ERROR_INVALID_HANDLE 6
#define KVT_REG_ERROR_NO_MEMORY 8
#define KVT_REG_ERROR_INVALID_PARAMETER 87
#define KVT_REG_ERROR_MORE_DATA 234
#define KVT_REG_ERROR_NO_MORE_ITEMS 259
#define KVT_REG_ERROR_BAD_DATABASE 1009
#define KVT_REG_ERROR_DAMAGED 1015
#define KVT_REG_ERROR_IO 1016
#define KVT_REG_ERROR_TIMEOUT 1460

/* Longest wait for a lock held by another connection, in milliseconds. */
#define KVT_REG_BUSY_WAIT_MS 2000

typedef struct kvt_reg_key* kvt_hkey;

/* Opens an existing key; `writable` non-zero allows changing its values. A
 * missing hive file or key gives 2. *out is set only on success; close it with
 * kvt_reg_close_key. */
KVT_PLATFORM_API int32_t kvt_reg_open_key(kvt_hive hive, const char* path, int writable, kvt_hkey* out);
/* Opens a key for reading and writing, creating the hive file and every
 * missing key of the path. */
KVT_PLATFORM_API int32_t kvt_reg_create_key(kvt_hive hive, const char* path, kvt_hkey* out);
KVT_PLATFORM_API int32_t kvt_reg_close_key(kvt_hkey key);

/* Reads a value. type, data and size may each be NULL, except that data needs
 * size. data NULL with size non-NULL asks for the size. On 0 or 234, *size is
 * the value's length in bytes. */
KVT_PLATFORM_API int32_t kvt_reg_query_value(kvt_hkey key, const char* name, uint32_t* type, uint8_t* data,
                                             uint32_t* size);
/* Creates or overwrites a value (an overwritten value keeps its place in the
 * enumeration order). data may be NULL only when size is 0. */
KVT_PLATFORM_API int32_t kvt_reg_set_value(kvt_hkey key, const char* name, uint32_t type, const uint8_t* data,
                                           uint32_t size);
KVT_PLATFORM_API int32_t kvt_reg_delete_value(kvt_hkey key, const char* name);
/* The value at `index` (0-based, in the order the values were created). name
 * and name_size are required: *name_size is the buffer size in bytes on
 * entry; on success it is the name's length without its NUL; on 234 it is the
 * buffer size the name needs (length + 1). type, data and size behave as in
 * kvt_reg_query_value. 259 when index is past the last value. */
KVT_PLATFORM_API int32_t kvt_reg_enum_value(kvt_hkey key, uint32_t index, char* name, uint32_t* name_size,
                                            uint32_t* type, uint8_t* data, uint32_t* size);

/* The full path of the hive's database file, as chosen above, NUL-terminated.
 * Returns its length, or -1 when it is unknown or does not fit `size`. */
KVT_PLATFORM_API int kvt_reg_hive_file(kvt_hive hive, char* out, size_t size);

#ifdef __cplusplus
}
#endif

#endif

/* libkltcp20: device administration (file entries, small files, soft boot, long name, administration records).
 * Part of kltcp20.h, which includes it; include kltcp20.h. */
#ifndef KLTCP20_ADMIN_H
#define KLTCP20_ADMIN_H

#ifndef KLTCP20_H
#error "include kltcp20.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif

/* libkltcp20: device password and log-in, channel streaming registration.
 * Part of kltcp20.h, which includes it; include kltcp20.h. */
#ifndef KLTCP20_SESSION_H
#define KLTCP20_SESSION_H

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

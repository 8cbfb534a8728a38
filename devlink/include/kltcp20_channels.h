/* libkltcp20: command channels (PAI, DIF, unified and system commands, configuration writes, monitor).
 * Part of kltcp20.h, which includes it; include kltcp20.h. */
#ifndef KLTCP20_CHANNELS_H
#define KLTCP20_CHANNELS_H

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

/* Status codes of the device link library (libkltcp20).
 *
 * Every export returns a signed 32-bit status: 0 is success, -1 to -9999 are
 * errors, values of -10000 and below and positive values are not errors.
 * Errors of the platform socket library appear as 6600 minus the platform error
 * number (10061 "connection refused" gives -3461). Devices report some of these
 * values themselves in their answers; they are passed on unchanged.
 * The numbers are part of the interface: never renumber them.
 */
#ifndef KLTCP20_STATUS_H
#define KLTCP20_STATUS_H

#define KLTCP_OK 0
#define KLTCP_ERR_NOMEM (-1)            /* memory or event object could not be obtained */
#define KLTCP_ERR_ANSWER (-4)           /* unexpected answer value, or unsupported write mode */
#define KLTCP_ERR_SYNC (-5)             /* mutex/event/thread failure; no socket available; library shut down */
#define KLTCP_ERR_RANGE (-6)            /* an argument is out of range or a string is too long */
#define KLTCP_ERR_BUFSIZE (-7)          /* caller's buffer too small */
#define KLTCP_ERR_NULLARG (-9)          /* a required pointer argument is missing */
#define KLTCP_ERR_FILEOPEN (-70)        /* a local file cannot be opened */
#define KLTCP_ERR_FILEREAD (-71)        /* a local file cannot be read or is empty */
#define KLTCP_ERR_NORACK (-96)          /* the named device did not answer a status request */
#define KLTCP_END_OF_FILE (-3260)       /* device: file transfer finished at the end of the file */
#define KLTCP_ERR_TOOLONG (-3264)       /* a text is longer than its field, or the answer does not fit */
#define KLTCP_ERR_TIMEOUT (-3265)       /* no (complete) answer within the time-out */
#define KLTCP_MORE_DATA (-3266)         /* the caller's buffer is full; more data follows */
#define KLTCP_ERR_UNRESOLVED (-3268)    /* the device name could not be resolved to an address */
#define KLTCP_ERR_VERSION (-3270)       /* the socket library does not offer version 2.2 */
#define KLTCP_ERR_PARTIAL (-3271)       /* a datagram was sent only in part */
#define KLTCP_ERR_NOPORT (-3272)        /* the port text gives port 0 */
#define KLTCP_ERR_EMPTYREAD (-3275)     /* a receive with time-out completed with no bytes */
#define KLTCP_MORE_CHUNKS (-3276)       /* device: more chunks of the current file transfer follow */
#define KLTCP_ERR_NOTSTARTED (-3278)    /* the socket library has not been started */
#define KLTCP_ERR_NOTLITERAL (-3279)    /* a name is not a dotted IP address (internal) */
#define KLTCP_ERR_NOREG (-3280)         /* unknown registration handle, or an unsupported option */
#define KLTCP_ERR_NOTFOUND (-3281)      /* a file, value or version was not found, or a local file not written */
#define KLTCP_ERR_MISMATCH (-3283)      /* verification found different contents */
#define KLTCP_ERR_MASK (-3284)          /* invalid subnet mask for the address */
#define KLTCP_ERR_ARG (-3285)           /* invalid argument (empty or too long name, inconsistent parameters) */
#define KLTCP_ERR_BADREPLY (-3286)      /* a datagram is not the expected answer (internal) */
#define KLTCP_ERR_CONNTIMEOUT (-3288)   /* a connection attempt timed out */
#define KLTCP_ERR_ADDRCLASS (-3289)     /* the IP address is of a class that cannot be used */
#define KLTCP_ERR_HOSTPART (-3290)      /* the host part of the IP address is all zeros or all ones */
#define KLTCP_ERR_CHALLENGEVER (-3292)  /* the device's challenge has an unknown version */
#define KLTCP_ERR_LOGIN (-3294)         /* device: log-in required; library: no password known */
#define KLTCP_ERR_NOTSOCK (-3438)       /* the connection handle is -1 */
#define KLTCP_ERR_CLOSED (-3454)        /* the device closed the connection, or the receive was aborted */

/* The socket library file, or one of the socket functions the library needs,
 * could not be bound: start-up fails with this code and no socket operation is
 * ever attempted. It is the socket-error form (6600 - n) of the platform's
 * "network subsystem not ready" (10091). */
#define KLTCP_ERR_NOSOCKETLIB (-3491)

/* Socket error n of the platform socket library as a status code. */
#define KLTCP_SOCKET_ERROR(n) (6600 - (n))

#endif

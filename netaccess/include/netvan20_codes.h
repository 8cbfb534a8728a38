/* Status codes that the network access library (libnetvan20) produces itself.
 *
 * Every export returns a signed 32-bit value: 0 is success (or a count, a
 * handle, a boolean where the export says so); values below 0 and above -10000
 * are errors; -10000 and below are not errors and are passed through. In TCP/IP
 * mode the device link's codes (kltcp20_status.h) pass through unchanged. In
 * NetBIOS mode positive values 1..255 are NetBIOS return codes of the failed
 * primitive (5 command timed out, 13 duplicate name, 24 session ended
 * abnormally, 35 invalid adapter number) and negative values the device's own
 * answer codes. The numbers are part of the interface: never renumber them. */
#ifndef NETVAN20_CODES_H
#define NETVAN20_CODES_H

#define ETHER_OK 0
#define ETHER_ERR_NOMEM (-1)        /* memory could not be obtained */
#define ETHER_ERR_ARG (-4)          /* invalid argument value (unknown sub-code), or no answer */
#define ETHER_ERR_NOSTART (-5)      /* could not start: open lock not taken in time, unknown
                                       connection type, tunnel not started, no channel-data
                                       engine, the device directory busy */
#define ETHER_ERR_RANGE (-6)        /* an argument is out of range */
#define ETHER_ERR_TUNNELADDR_SIZE (-7) /* the tunnel reported an address that does not fit 16 bytes */
#define ETHER_ERR_NULLARG (-9)      /* a required pointer or name argument is missing */
#define ETHER_ERR_NORACK (-96)      /* the device was not found */
#define ETHER_ERR_TUNNELADDR (-103) /* the tunnel gave no address in time */
#define ETHER_ERR_FLASH (-430)      /* flash erase or write refused */
#define ETHER_ERR_NOADAPTER (-3035) /* no NetBIOS adapter is selected */

/* NetBIOS return code: the adapter number names no adapter. */
#define ETHER_NETBIOS_INVALID_ADAPTER 35

#endif

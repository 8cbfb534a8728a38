/* Netvan20: remote access to devices through a tunnel program.
 *
 * Transport: the tunnel gives the device a local IPv4 address, which the
 * device link resolves the device's name to; sessions through it are TCP/IP
 * sessions. Every buffer is the caller's. Included by netvan20.h.
 *
 * The tunnel program is named by the installation file
 * "<common>/kvt/kvt REMOTE/kvt REMOTE DeviceAccess.info" (section
 * "Installation", value "Path"), where <common> is the common
 * application-data folder ($KVT_COMMON_APPDATA, default /var/lib; else
 * $ALLUSERSPROFILE). It is started with posix_spawn and one argument per
 * option and per value - never through a shell:
 *   PATH -s REMOTE [-l LOCAL] [-p DIGEST] [-f] [-P PROXY --proxyport N
 *   [--proxyuser USER] [-proxypassword PASSWORD]] -r <common>/kvt/kvt REMOTE/
 * and reports its local IPv4 address by writing the file "<pid>.info" into
 * the -r folder (dotted decimal, nothing else). The library reads and deletes
 * that file, and registers "[name]\r\nalias=ADDR\r\nlastknownip=ADDR\r\n"
 * with the device link.
 *
 * The password digest given with -p is visible to every user of the machine
 * (/proc/PID/cmdline). Settings with the member "PasswordOnStdin" (boolean)
 * true give "-p -" instead and the digest, ended by a line feed, on the
 * program's standard input; kvt-remote-access reads that form.
 *
 * A tunnel runs until Ether_DeselectDevice, Ether_DeleteDevice, a failed
 * start or the library's unload ends it: the process is asked to end
 * (SIGTERM), killed after one second if it has not, and always reaped. */
#ifndef NETVAN20_REMOTE_H
#define NETVAN20_REMOTE_H

#include "netvan20.h"

/* The description record of netvan20_descriptions.h. */
struct DEVICE_DESCRIPTION;

#ifdef __cplusplus
extern "C" {
#endif

/* Registers resolver data for a device with the device link and its directory
 * entry, unless the device's saved settings hold resolver data (which stays
 * in force). Runs the once-per-process remote access initialisation first.
 * A missing argument does nothing. */
NETVAN20_API void Ether_AddIPResolverData(const char* deviceName, const char* resolverText);

/* Ends the device's running tunnel; its settings stay, so the next status
 * query starts it again. 0 (also for a device without entry or tunnel); -9
 * for a missing name. */
NETVAN20_API int32_t Ether_DeselectDevice(const char* deviceName);

/* Deletes the device's saved settings and its directory entry (session hung
 * up, tunnel ended), then returns KLTCP_DeleteDevice(deviceName); -9 for a
 * missing name. */
NETVAN20_API int32_t Ether_DeleteDevice(const char* deviceName);

/* The description of a device reached through a tunnel described by
 * settingsXml (the XML text of a struct: RemoteAddr, LocalAddr, DevicePwd,
 * AllowFTP, ProxyAddr, ProxyPort, ProxyUser, ProxyPwd; settings texts above
 * 64 KiB are refused). A temporary tunnel is started, the device described
 * through it and the tunnel ended; on success the settings (with the
 * password's digest in place of the password) are saved for the device so
 * that later calls reach it by name, starting its tunnel by themselves.
 * The description's result; -9 missing argument; -6 invalid settings (also
 * a password the digest does not take); -5 the tunnel did not start or
 * reported garbage; -103 no address report within 30 s; -7 reported address
 * does not fit 16 bytes; -1 no digest object. */
NETVAN20_API int32_t Ether_GetDeviceDescriptionEx(int32_t registrationHandle, const char* settingsXml,
                                                  struct DEVICE_DESCRIPTION* descriptionOut);

#ifdef __cplusplus
}
#endif

#endif

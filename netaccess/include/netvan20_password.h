/* Netvan20: device passwords and the challenge-response exchange. The clear
 * password is never kept nor sent: it becomes a 32-character digest at once.
 *
 * Transport: Ether_SetDevicePassword and Ether_GetChallengeResponse work in
 * this process and the settings store (and hand the digest to the device
 * link); Ether_RequestChallenge is an XML-RPC call on a TCP/IP session
 * (netvan20_xmlrpc.h). Every buffer is the caller's. Included by netvan20.h. */
#ifndef NETVAN20_PASSWORD_H
#define NETVAN20_PASSWORD_H

#include "netvan20.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the password of a device (an empty password: none). Its digest goes to
 * the device link (log-in), to the device's directory entry and, with
 * `remember` not 0, to the device's stored settings ("Passwd"); the device's
 * default password (derived from the serial number in its name) is never
 * stored, and storing it removes a password stored before. With `remember` 0
 * a stored password is removed.
 * 0 (also when no digest object can be made: nothing happens then); -6 for a
 * missing name or password, or a password longer than 128 bytes (nothing is
 * changed). */
NETVAN20_API int32_t Ether_SetDevicePassword(const char* deviceName, const char* password, uint8_t remember);

/* The 32-character response (and a NUL) to `challenge` (NUL-terminated) from
 * the password digest known for the device: the stored one, else the one
 * set in this process. 0; -6 for a missing argument or responseSize below 33
 * (the buffer is untouched), or a challenge longer than 1024 bytes (the
 * response is then the empty text); -3294 when no password is known for the
 * device (empty text). */
NETVAN20_API int32_t Ether_GetChallengeResponse(const char* deviceName, const char* challenge, char* responseOut,
                                                uint32_t responseSize);

/* Runs "RequestChallenge" on an open session with {Context: context}; while
 * the device answers iRet -4309 with a "Challenge", calls again with the
 * response computed from `password` as "Challenge" - at most 16 calls in all.
 * The device's final iRet (0: accepted); -4309 when the device still demands
 * a challenge after 16 calls; -9 for a missing text; -6 when no response can
 * be computed (password above 128 bytes, challenge above 1024; nothing more
 * is sent); -4317 for an answer without "iRet" (or "Challenge" with -4309);
 * the fault's faultCode for a fault; a call's status; an XML-RPC type error's
 * code for members of the wrong type. */
NETVAN20_API int32_t Ether_RequestChallenge(int32_t session, const char* password, const char* context);

#ifdef __cplusplus
}
#endif

#endif

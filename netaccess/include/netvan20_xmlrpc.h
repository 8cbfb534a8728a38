/* Netvan20: XML-RPC calls to a device over an open session, and the
 * library's string object that two of them take.
 *
 * Transport: the calls are carried by the device link's send and receive on
 * the session (command 70), so the session is a TCP/IP session whatever the
 * protocol selector holds. Who frees what: string objects are the caller's
 * (Ether_StringCreate .. Ether_StringFree); the texts of the two ...Ptr calls
 * are global memory blocks the caller frees with GlobalFree. Included by
 * netvan20.h. */
#ifndef NETVAN20_XMLRPC_H
#define NETVAN20_XMLRPC_H

#include "netvan20.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the string object ----------------------------------------------------
 *
 * A counted, NUL-terminated 8-bit text. `length` counts the bytes of `text`
 * without the NUL that always follows them (the text may hold NUL bytes of
 * its own); an object without text has text NULL and length 0.
 *
 * Ownership: string objects are made by Ether_StringCreate and destroyed by
 * Ether_StringFree, which frees the object and its text. The text belongs to
 * the object: the library replaces it (Ether_StringSet, or an export that
 * fills the object), so callers read `text` and `length` but never free or
 * assign `text` themselves. */
typedef struct NETVAN_STRING {
    uint32_t length;
    char* text;
} NETVAN_STRING;

/* A new string object holding a copy of `text` (NULL: an object without
 * text). NULL when no memory can be had. */
NETVAN20_API NETVAN_STRING* Ether_StringCreate(const char* text);
/* Replaces the object's text with a copy of the `length` bytes at `text` and
 * a NUL (text NULL with length 0: no text). 0; -9 for a missing object, or
 * for a missing text of non-zero length; -5 when no memory can be had (the
 * object is unchanged then). */
NETVAN20_API int32_t Ether_StringSet(NETVAN_STRING* string, const char* text, uint32_t length);
/* Destroys the object and its text; NULL is ignored. */
NETVAN20_API void Ether_StringFree(NETVAN_STRING* string);

/* ---- XML-RPC calls --------------------------------------------------------
 *
 * `session` is an open TCP/IP session (a device link connection). The request
 * goes out as an HTTP-style POST with its Content-length, behind the 4-byte
 * prefix of command 70; the answer's body is cut at its Content-length (bytes
 * received beyond it are handed on). The answer's header may be at most
 * 65536 bytes and its Content-length at most 16777216; beyond either, and for
 * an answer without Content-length or with 0 or less, the call gives -5.
 * Device link failures are returned unchanged (a receive waits at most 45 s).
 * The session stays open whatever the outcome; callers serialise calls on
 * one session. */

/* Sends the text of `request` (an object without text: an empty body) and
 * puts the answer's body into `response` (an empty text when none came).
 * 0; -9 for a missing object; -5 as above; a device link code. */
NETVAN20_API int32_t Ether_XMLRPCCall(int32_t session, const NETVAN_STRING* request, NETVAN_STRING* response);

/* As Ether_XMLRPCCall with a NUL-terminated request. *responseOut receives a
 * NUL-terminated copy of the answer's body (an empty text when none came,
 * whatever the result) in a global memory block (GMEM_FIXED | GMEM_ZEROINIT)
 * that the caller frees with GlobalFree (libkvtplatform). -9 for a missing
 * argument (*responseOut untouched); -5 with *responseOut NULL when the block
 * cannot be had. */
NETVAN20_API int32_t Ether_XMLRPCCallPtr(int32_t session, const char* requestText, char** responseOut);

/* Calls `methodName` with `params` (one XML-RPC value as text, e.g.
 * "<value><struct>...</struct></value>"; an object without text or an empty
 * text: no parameter). On 0, `result` holds the XML text of the result value
 * and *isFaultOut is 1 when the device answered with a fault (the result is
 * then the fault's struct), else 0. Other results leave both unchanged: -9
 * for a missing argument (nothing is sent); -4317 for an answer that is not
 * a method response; -5 as above or for an XML-RPC error of the call; a
 * device link code. */
NETVAN20_API int32_t Ether_XMLRPCExecute(int32_t session, const char* methodName, const NETVAN_STRING* params,
                                         NETVAN_STRING* result, uint8_t* isFaultOut);

/* As Ether_XMLRPCExecute with NUL-terminated parameters; on 0 *resultOut
 * receives the result's XML text in a global memory block as in
 * Ether_XMLRPCCallPtr (freed with GlobalFree); -5 with *resultOut NULL when
 * the block cannot be had. */
NETVAN20_API int32_t Ether_XMLRPCExecutePtr(int32_t session, const char* methodName, const char* paramsText,
                                            char** resultOut, uint8_t* isFaultOut);

#ifdef __cplusplus
}
#endif

#endif

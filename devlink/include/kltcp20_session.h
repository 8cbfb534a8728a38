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

/* ---- answers that carry a text ---------------------------------------------
 *
 * The connection type and attach answers end with a text of at most 512 bytes
 * whose length the device announces. The library puts a terminating zero
 * behind the text when the text is shorter than 512 bytes; a text of 512
 * bytes is terminated only when the device sent the zero itself. A device
 * that announces more than 512 bytes gets KLTCP_ERR_RANGE, and the connection
 * is closed (the rest of its answer is never read). */
#define KLTCP_ANSWER_TEXT_MAX 512u

/* A request text travels with its terminator when it has at most this many
 * characters; a longer text is not sent at all (the request announces none). */
#define KLTCP_REQUEST_TEXT_MAX 511u

/* ---- device passwords and log-in ------------------------------------------
 *
 * A device may demand a log-in before it accepts a connection type: it then
 * answers KLTCP_ERR_LOGIN with a challenge text "ChallengeV1:<n>:<n bytes>",
 * and the library answers with the response computed from the device's
 * password (32 lowercase hexadecimal characters; the password itself never
 * travels). The passwords are kept in the memory of this process only, by
 * device name, until they are removed or the library is unloaded; a log-in
 * on a connection uses the password of the name that NetCall opened that
 * connection by (names compared exactly, e.g. "127.0.0.5" and "Dev1" are two
 * names). Passwords never appear in any trace or monitor line. */

/* The longest password a log-in can answer with (the response computation
 * takes at most 33 characters; see KLTCP_SetConnectionType). */
#define KLTCP_DEVICE_PASSWORD_MAX 33u

/* The answer to a connection type request (524 bytes). */
typedef struct KLTCP_CONNECTION_TYPE_ANSWER {
    int32_t result;                   /* the device's result: 0 accepted, KLTCP_ERR_LOGIN when it
                                         demands the log-in, or another code of the device */
    uint32_t value;                   /* device-defined */
    uint32_t textLength;              /* bytes of `text` the device sent, at most 512 */
    char text[KLTCP_ANSWER_TEXT_MAX]; /* the device's text (see "answers that carry a text") */
} KLTCP_CONNECTION_TYPE_ANSWER;

/* Sets the password of device `deviceName` (1 to 16 characters; other names
 * are ignored) for the log-ins of this process. A missing or empty password
 * removes the name and its password. Connections that NetCall opens by that
 * name after its password was set log in with it; a changed password also
 * applies to the last connection opened by the name before. Returns 0;
 * KLTCP_ERR_NULLARG for a missing name and KLTCP_ERR_RANGE for a name of 0 or
 * more than 16 characters (nothing changes); KLTCP_ERR_SYNC when the password
 * table could not be locked within 2000 ms (nothing changes either). Callers
 * that ignore the result see the behaviour of a function without one. */
KLTCP_API int32_t KLTCP_SetDevicePassword(const char* deviceName, const char* password);

/* Asks the device for connection type `connectionType` (command 71) with the
 * text `text` (may be NULL; sent only when it has at most 511 characters) and
 * receives its answer into *answer, awaited with the answer time-out.
 * When the device demands the log-in (answer->result KLTCP_ERR_LOGIN), the
 * library answers its challenge with the response from the connection's
 * password, followed by `text` when the reply stays below 512 characters,
 * and receives the device's second answer into *answer.
 * 0 when the exchange went through: the device's result is answer->result
 * (after a log-in, KLTCP_ERR_LOGIN there means the device refused the
 * response, e.g. for a wrong password; the library does not try again);
 * KLTCP_ERR_NULLARG for a missing `answer`;
 * KLTCP_ERR_LOGIN when the device demands the log-in and no password is
 * known for the connection (or the password table could not be locked
 * within 2000 ms); *answer holds the device's demand;
 * KLTCP_ERR_CHALLENGEVER when the demand holds no challenge of version 1
 * ("ChallengeV1:<n>:" missing, of another version or malformed);
 * KLTCP_ERR_SYNC when the challenge announces more bytes than the text holds;
 * KLTCP_ERR_TOOLONG when the password has more than KLTCP_DEVICE_PASSWORD_MAX
 * characters (no response can be computed; nothing more is sent and the
 * connection stays usable);
 * KLTCP_ERR_NOMEM when the response cannot be computed for lack of memory;
 * KLTCP_ERR_RANGE when the device announces a text above 512 bytes (the
 * connection is closed); a transfer status (the connection is closed). */
KLTCP_API int32_t KLTCP_SetConnectionType(uint32_t connection, KLTCP_CONNECTION_TYPE_ANSWER* answer,
                                          uint32_t connectionType, const char* text);

/* ---- channel streaming registration ----------------------------------------
 *
 * Measured channel data flows from the device over a second TCP connection
 * (the data connection). These functions run on the command connection: they
 * ask for the data connection's port and mode, register the channels and
 * process variables to be streamed, and request a pseudo channel once.
 * Answers are awaited with the answer time-out; every transfer failure closes
 * the connection. */

/* A channel list: a u16 number of entries, then that many entries of
 * KLTCP_CHANNEL_ENTRY_SIZE bytes each (their contents belong to the device
 * and are passed through); no padding, any alignment. */
#define KLTCP_CHANNEL_ENTRY_SIZE 34u

/* A process variable list: pvList[0] the number of entries, pvList[1] ... the
 * 32-bit identifiers. The most entries one list can announce: */
#define KLTCP_PV_LIST_MAX_ENTRIES 0x3FFFFFFEu

/* The answer to the attach request (528 bytes). */
typedef struct KLTCP_ATTACH_ANSWER {
    int32_t result;                   /* the device's result, 0 on success */
    uint32_t mode;                    /* mode of the data connection */
    uint32_t port;                    /* TCP port of the data connection */
    uint32_t textLength;              /* bytes of `text` the device sent, at most 512 */
    char text[KLTCP_ANSWER_TEXT_MAX]; /* the device's text (see "answers that carry a text") */
} KLTCP_ATTACH_ANSWER;

/* Asks the device to activate streaming (command 54): *port and *mode are
 * set to 0xFFFFFFFF first and receive the data connection's port and mode
 * when the device's result is 0.
 * The device's result; KLTCP_ERR_NULLARG for a missing pointer (nothing is
 * sent); a transfer status. */
KLTCP_API int32_t KLTCP_ACTActivate(uint32_t connection, uint32_t* port, uint32_t* mode);

/* Registers the channels of `channelList` (command 55) with the device-defined
 * `value`: 2 + 34 x entries bytes of the list are sent.
 * The device's result; KLTCP_ERR_NULLARG for a missing list; a transfer
 * status. */
KLTCP_API int32_t KLTCP_ACTRegisterChannelList(uint32_t connection, uint16_t value, const void* channelList);

/* Registers the process variables of `pvList` (command 69) with the
 * device-defined `value`: 4 + 4 x entries bytes of the list are sent.
 * The device's result; KLTCP_ERR_NULLARG for a missing list; KLTCP_ERR_RANGE
 * for more than KLTCP_PV_LIST_MAX_ENTRIES entries (nothing is sent); a
 * transfer status. */
KLTCP_API int32_t KLTCP_ACTRegisterPVVarList(uint32_t connection, uint16_t value, const uint32_t* pvList);

/* Requests one value of pseudo channel `channel` (command 64).
 * The device's result; a transfer status. */
KLTCP_API int32_t KLTCP_ACTRequestPseudoChannelOnce(uint32_t connection, uint16_t channel);

/* Asks for the attach identifier (command 72) with the device-defined
 * `value` and the text `text` (may be NULL; sent only when it has at most 511
 * characters) and receives the answer into *answer, awaited with the answer
 * time-out. Devices that announce the attach sequence in their status record
 * (KLTCP_STATUS_ATTACH_FLAG) expect it before the data connection.
 * 0 when the answer was received (the device's result is answer->result);
 * KLTCP_ERR_NULLARG for a missing `answer`; KLTCP_ERR_RANGE when the device
 * announces a text above 512 bytes (the connection is closed); a transfer
 * status. */
KLTCP_API int32_t KLTCP_GetAttachID(uint32_t connection, KLTCP_ATTACH_ANSWER* answer, uint32_t value,
                                    const char* text);

/* Collects what a client needs to open the data connection: the attach
 * request with value 1 and no text, then the device's address as dotted text
 * (as KLTCP_GetPeerIP). Each text is cut to its buffer with a terminating
 * zero: the device's address into `address` (at least 16 bytes), the data
 * port as unsigned decimal into `port` (at least 6 bytes), the device's attach
 * text into `attachText` (at least 512 bytes), the empty text into `extra`
 * when it is given (`extra` and `extraSize` both given or neither).
 * *filled is 7 on success (the three texts are filled), else 0. The
 * arguments are checked before anything is sent, and all texts emptied.
 * 0; KLTCP_ERR_NULLARG for a missing text or `filled`, or an `extraSize`
 * without `extra`; KLTCP_ERR_RANGE for a buffer below its minimum size, or
 * `extra` with size 0; the failure of the attach request (a transfer status
 * or KLTCP_ERR_RANGE) or the device's non-zero attach result; the failure of
 * reading the device's address. */
KLTCP_API int32_t KLTCP_ACTGetConnectParameters(uint32_t connection, char* address, uint32_t addressSize,
                                                char* port, uint32_t portSize, char* attachText,
                                                uint32_t attachTextSize, char* extra, uint32_t extraSize,
                                                uint32_t* filled);

/* The UDP port of registration `registration` as unsigned decimal text into
 * `text` (at most 6 bytes are written); "0" for an unknown registration.
 * Nothing is written when `text` is missing. */
KLTCP_API void KLTCP_GetRegisteredPort(uint32_t registration, char* text);

/* Smallest buffers of KLTCP_ACTGetConnectParameters. */
#define KLTCP_CONNECT_ADDRESS_MIN 16u
#define KLTCP_CONNECT_PORT_MIN 6u
#define KLTCP_CONNECT_ATTACH_TEXT_MIN 512u

#ifdef __cplusplus
}
#endif

#endif

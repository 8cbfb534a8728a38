/* libkltcp20: command channels (PAI, DIF, unified and system commands, configuration writes, monitor).
 * Part of kltcp20.h, which includes it; include kltcp20.h.
 *
 * Besides memory access the device executes commands of several kinds over an
 * open connection. Every transfer failure is returned as the status of
 * NetSend / NetReceiveExact and has closed the connection (as KLTCP_Hangup);
 * the caller calls NetCall anew. Answers are awaited with the answer time-out
 * (KLTCP_SetCooperationMode), some with an extra wait named below (added
 * without wrapping). Fields on the wire are little-endian. */
#ifndef KLTCP20_CHANNELS_H
#define KLTCP20_CHANNELS_H

#ifndef KLTCP20_H
#error "include kltcp20.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- memory handed to the caller and the limits of device answers ----------
 *
 * DIF answers (KLTCP_ExecDIFCommand, KLTCP_ReceiveDIFAnswer) are one block on
 * the process heap; the caller frees it with
 *     HeapFree(GetProcessHeap(), 0, record.answerData);
 * Unified answers (KLTCP_ExecUnifiedCommand) are movable, zero-initialised,
 * shareable global memory blocks, handed out locked: the answer array and one
 * block per answer item of non-zero length (an item of length 0 has none).
 * The caller releases each of them, the item blocks first, by its pointer p:
 *     HGLOBAL block = GlobalHandle(p); GlobalUnlock(block); GlobalFree(block);
 * All of these functions are those of libkvtplatform (kvt/platform.h).
 *
 * A device decides how much it answers, so the library takes at most
 * KLTCP_CHANNEL_ANSWER_MAX_BYTES of answer data per call and at most
 * KLTCP_UNIFIED_ANSWER_MAX_ITEMS unified answer items. An answer that
 * announces more is refused with KLTCP_ERR_NOMEM before anything of that size
 * is allocated, and the connection is closed (the rest of the answer is never
 * read). */
#define KLTCP_CHANNEL_ANSWER_MAX_BYTES 0x04000000u /* 64 MiB */
#define KLTCP_UNIFIED_ANSWER_MAX_ITEMS 65536u

/* ---- PAI commands ------------------------------------------------------------ */

#pragma pack(push, 1)
/* A PAI command as the caller holds it: packed, as the device's record. On
 * the 32-bit platform it is 30 bytes; here the two pointers have the native
 * width, so on 64-bit Linux it is 38 bytes. The request carries the device's
 * 30-byte layout, the pointers as their low 32 bits (the device does not use
 * them). */
typedef struct KLTCP_PAI_COMMAND {
    uint16_t wCommand;        /* the PAI command code */
    uint16_t* hpwInpData;     /* the caller's input words (not used by the library) */
    uint32_t dwInpDataLength; /* number of input words */
    uint32_t dwInpGRAMAddr;   /* device address of the command's input */
    uint16_t* hpwOutData;     /* the caller's buffer for the output words */
    uint32_t dwOutDataLength; /* in: capacity in words; out: number of words delivered */
    uint32_t dwOutGRAMAddr;   /* device address of the command's output */
    uint32_t dwQuitTimeout;   /* extra answer wait in ms */
} KLTCP_PAI_COMMAND;
#pragma pack(pop)

/* Runs a PAI command on the device's GRAM memory (request: command 39, 38
 * bytes). The library does not send the input: it is expected in the device's
 * memory at dwInpGRAMAddr (write it first with KLTCP_WriteBlock). The answer
 * (the device's result and the number of output words) is awaited with the
 * answer time-out + dwQuitTimeout. When the device delivered output words,
 * they are read from dwOutGRAMAddr into hpwOutData with KLTCP_ReadBlock; more
 * words than dwOutDataLength are cut to dwOutDataLength and the result becomes
 * -5. dwOutDataLength is set to the number of words delivered (also when the
 * read fails).
 * The device's result (sign-extended; -5 for a cut); KLTCP_ERR_NULLARG for a
 * missing record, or a missing hpwOutData with dwOutDataLength above 0; a
 * transfer status.
 * While a monitor is set (KLTCP_RegisterSysMonMonitor) the call hands it its
 * trace lines: the record, the send and receive results, the answer, the read
 * result and the end. */
KLTCP_API int32_t KLTCP_ExecPAICommand(uint32_t connection, KLTCP_PAI_COMMAND* command);

/* ---- DIF commands ------------------------------------------------------------ */

/* A DIF command as the caller holds it. Fields in the order of the 32-bit
 * platform's record (24 bytes there); pointers have the native width and the
 * compiler's natural alignment applies, so on 64-bit Linux it is 40 bytes. */
typedef struct KLTCP_DIF_COMMAND {
    uint32_t inputLength;  /* bytes of input */
    const void* inputData; /* the input bytes (may be NULL when inputLength is 0) */
    uint32_t reserved;     /* neither read nor written by the library */
    int32_t result;        /* out: the device's result (-5 until one arrived) */
    uint32_t answerLength; /* out: bytes of answer data */
    void* answerData;      /* out: the answer data on the process heap, or NULL */
} KLTCP_DIF_COMMAND;

/* Sends DIF command `code` with the input bytes (request: command = code,
 * header length 8, data length = inputLength, the input behind it, in one
 * gather send). Codes 51 and 52 then receive a block answer as
 * KLTCP_ReceiveDIFAnswer; any other code receives a 4-byte result into
 * record->result (answerLength 0, answerData NULL). The record's result,
 * answerLength and answerData are reset (-5, 0, NULL) before anything is sent
 * and stay so after every failure.
 * 0; KLTCP_ERR_NULLARG for a missing record; KLTCP_ERR_ARG for an input length
 * without input data; the failures of KLTCP_ReceiveDIFAnswer; a transfer
 * status. */
KLTCP_API int32_t KLTCP_ExecDIFCommand(uint32_t connection, uint16_t code, KLTCP_DIF_COMMAND* record);

/* Receives a block answer into the record: blocks of an 8-byte header (i32
 * result, u32 length) and that many bytes, each awaited with the answer
 * time-out; a block with the result KLTCP_MORE_DATA (-3266) is followed by
 * another. The blocks are joined into one process heap block (answerData,
 * answerLength; NULL and 0 when every block was empty) and the last block's
 * result is stored in record->result.
 * 0; KLTCP_ERR_NULLARG for a missing record; KLTCP_ERR_NOMEM when the memory
 * cannot be obtained or the blocks announce more than
 * KLTCP_CHANNEL_ANSWER_MAX_BYTES (the connection is closed); a transfer
 * status. On every failure nothing stays allocated and the record is reset
 * (-5, 0, NULL). */
KLTCP_API int32_t KLTCP_ReceiveDIFAnswer(uint32_t connection, KLTCP_DIF_COMMAND* record);

/* ---- unified commands -------------------------------------------------------- */

/* One item of a unified command or of its answer (16 bytes on 64-bit Linux). */
typedef struct KLTCP_UNIFIED_ITEM {
    uint32_t length; /* bytes */
    void* data;      /* the bytes; in an answer a locked global block, NULL for length 0 */
} KLTCP_UNIFIED_ITEM;

/* A unified command as the caller holds it. Fields in the order of the 32-bit
 * platform's record (32 bytes there); on 64-bit Linux it is 48 bytes. */
typedef struct KLTCP_UNIFIED_COMMAND {
    uint32_t command1; /* the three command values, passed to the device unchanged */
    uint32_t command2;
    uint32_t command3;
    uint32_t extraWaitMs;            /* extra wait for the device's result */
    uint32_t itemCount;              /* number of items */
    const KLTCP_UNIFIED_ITEM* items; /* the items (may be NULL when itemCount is 0) */
    int32_t result;                  /* out: the device's result (-5 until one arrived) */
    uint32_t answerCount;            /* out: number of answer items */
    KLTCP_UNIFIED_ITEM* answers;     /* out: the answer array (a locked global block), or NULL */
} KLTCP_UNIFIED_COMMAND;

/* The most items a unified command takes: the request header (20 bytes and
 * 4 per item) must fit its 16-bit length field. */
#define KLTCP_UNIFIED_MAX_ITEMS 16378u

/* Sends a unified command (request: u16 67, u16 header length 20 + 4 x
 * itemCount, the three command values, u32 itemCount, the items' lengths,
 * then every item's bytes, in one gather send) and receives its answer: the
 * device's result (awaited with the answer time-out + extraWaitMs), the number
 * of answer items, their lengths and their bytes. The record's result,
 * answerCount and answers are reset (-5, 0, NULL) before anything is sent and
 * stay so after every failure; see above for how the caller frees the answer.
 * 0 (the device's result is in record->result); KLTCP_ERR_NULLARG for a
 * missing record; KLTCP_ERR_ARG for items announced without an item array, or
 * an item with a length but no data; KLTCP_ERR_RANGE for more than
 * KLTCP_UNIFIED_MAX_ITEMS items (nothing is sent); KLTCP_ERR_NOMEM when the
 * memory cannot be obtained or the answer announces more than
 * KLTCP_UNIFIED_ANSWER_MAX_ITEMS items or KLTCP_CHANNEL_ANSWER_MAX_BYTES bytes
 * (the connection is closed); a transfer status. */
KLTCP_API int32_t KLTCP_ExecUnifiedCommand(uint32_t connection, KLTCP_UNIFIED_COMMAND* record);

/* ---- system commands and configuration writes ------------------------------- */

/* The longest system command text. */
#define KLTCP_SYSTEM_COMMAND_MAX_LENGTH 512

/* Sends the system command `text` (request: u16 66, u16 4 + text length, the
 * text without its terminator) and receives the device's 4-byte result into
 * *result, awaited with the answer time-out + `extraWaitMs`.
 * 0; KLTCP_ERR_NULLARG for a missing text or result; KLTCP_ERR_RANGE for a
 * text of more than 512 characters (nothing is sent); a transfer status. */
KLTCP_API int32_t KLTCP_ExecSystemCommand(uint32_t connection, const char* text, int32_t* result,
                                          uint32_t extraWaitMs);

/* The most words of a trigger configuration: the header (8 bytes and the
 * words) must fit its 16-bit length field. */
#define KLTCP_TRIGGER_CONFIG_MAX_WORDS 32763u

/* Sends the trigger configuration `words` (request: command 15, header length
 * 8 + 2 x count, data length count, then the words); the device does not
 * answer. 0; KLTCP_ERR_NULLARG for missing words with a count above 0;
 * KLTCP_ERR_RANGE for more than KLTCP_TRIGGER_CONFIG_MAX_WORDS words (nothing
 * is sent); a send status. */
KLTCP_API int32_t KLTCP_SetTriggerConfig(uint32_t connection, const uint16_t* words, uint16_t count);

/* Sends the data object broadcast configuration: the ten values of `values`
 * (request: command 68, 44 bytes: u16 68, u16 44, the values); the device does
 * not answer. 0; KLTCP_ERR_NULLARG for missing values; a send status. */
KLTCP_API int32_t KLTCP_SetDataObjectBroadcastCfg(uint32_t connection, const uint32_t* values);

/* ---- the monitor ------------------------------------------------------------- */

/* A monitor gets formatted trace lines of some commands (KLTCP_ExecPAICommand)
 * as (text, 0, 0); its return value is stored and not used. */
typedef int32_t (*KLTCP_SYSMON_MONITOR)(const char* text, int32_t reserved1, int32_t reserved2);

/* Sets the monitor of the process (NULL removes it; none at first) and
 * returns the monitor given. The monitor is called on the thread of the
 * command. Once this returns, the monitor set before is not running on any
 * other thread and is never called again (a command already running stops
 * tracing), so its code may be unloaded: the call waits for the running
 * calls of that monitor. A monitor must therefore not wait for a thread that
 * sets the monitor; it may set the monitor itself. */
KLTCP_API KLTCP_SYSMON_MONITOR KLTCP_RegisterSysMonMonitor(KLTCP_SYSMON_MONITOR monitor);

#ifdef __cplusplus
}
#endif

#endif

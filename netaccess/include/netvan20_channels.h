/* Netvan20: channel data. Part of netvan20.h, which includes it; it can also
 * be included on its own.
 *
 * A measuring device streams channel data (the samples of its measurement
 * channels and pseudo channels with device state) as frames of tagged blocks
 * over a data connection of its own. The library parses each frame into a
 * table of BlockDescriptor records that point into the received bytes, and
 * hands the tables to the caller (retrieval) or calls the caller's writer
 * object block by block. */
#ifndef NETVAN20_CHANNELS_H
#define NETVAN20_CHANNELS_H

#include <stdint.h>

#ifndef NETVAN20_API
#if defined(NETVAN20_BUILD)
#define NETVAN20_API __attribute__((visibility("default")))
#else
#define NETVAN20_API
#endif
#endif

/* ---- status codes of channel data ----------------------------------------- */

#define ETHER_ERR_FRAME (-290)      /* malformed frame: unknown tag, limits, bytes after the end block */
#define ETHER_ERR_REFUSED (-800)    /* the device sent the refusal marker as a frame of its own */
#define ETHER_ERR_BLOCKERROR (-162) /* a channel block carried the device's error flag (0x0200) */

/* ---- frame tags and flags --------------------------------------------------- */

#define ETHER_TAG_CHANNEL_LIMIT 570u   /* tags 0..569 are channel blocks */
#define ETHER_TAG_PROCESS_VARS 65529u  /* process-variable value block */
#define ETHER_TAG_EVENT_LIST 65530u    /* event list block */
#define ETHER_TAG_SYNC_MARKER 65531u   /* synchronisation marker */
#define ETHER_TAG_REFUSAL 65534u       /* refusal marker */
#define ETHER_TAG_END 65535u           /* end of a descriptor table and of a frame */

#define ETHER_MAX_CHANNELS 570u        /* most channels one list registers */
#define ETHER_MAX_FRAME_BLOCKS 571u    /* most blocks of one frame, the end block included */
#define ETHER_MAX_SAMPLE_COUNT 4000000u
#define ETHER_TRAILER_SIZE 36u

/* ---- the block descriptor ---------------------------------------------------
 *
 * One parsed block. Packed, in the field order of the 32-bit platform's
 * 20-byte record; the two addresses have the native pointer width, so on
 * 64-bit Linux the record is 28 bytes:
 *   offset  0  u16   tag
 *   offset  2  u32   sample count (channel blocks; 0 for every other block)
 *   offset  6  u16   zero
 *   offset  8  ptr   payload: the first sample of a channel block; the first
 *                    payload byte of a pseudo-channel block; the length word
 *                    of a 65529 or 65530 block; the position after the tag
 *                    for the synchronisation marker
 *   offset 16  u16   flags of a channel block; 0 otherwise
 *   offset 18  u16   zero
 *   offset 20  ptr   the 36-byte trailer (channel blocks with flag 0x0020), or NULL
 * A table is an array of these ending with a record whose tag is 0xFFFF (all
 * other fields zero). Tables handed out stay owned by the library (see
 * Ether_ReceiveChannelData). */
#pragma pack(push, 1)
typedef struct ETHER_BLOCK_DESCRIPTOR {
    uint16_t tag;
    uint32_t count;
    uint16_t reserved1;
    const void* payload;
    uint16_t flags;
    uint16_t reserved2;
    const void* trailer;
} ETHER_BLOCK_DESCRIPTOR;
#pragma pack(pop)

/* ---- the writer for C callers ------------------------------------------------
 *
 * The operations of the writer (see ChannelDataWriter below for what each
 * receives), as function pointers with the caller's context pointer. A NULL
 * entry is not called (and counts as the result 0). */
typedef struct ETHER_CHANNEL_WRITER_FUNCTIONS {
    void* context;
    void (*statusCode)(void* context, int32_t code, uint32_t index);
    void (*error)(void* context, int32_t code);
    int32_t (*channelBlock)(void* context, uint32_t channel, uint32_t count, const uint16_t* samples,
                            const void* blockInfo, const void* position);
    void (*firstBit)(void* context, uint32_t bit, int32_t set);
    int32_t (*secondBit)(void* context, uint32_t bit, int32_t set);
    void (*counter)(void* context, uint64_t value);
    void (*record60003)(void* context, const void* record);
    void (*value)(void* context, uint32_t index, uint32_t value);
    void (*shortValue)(void* context, uint32_t index, uint16_t value);
    void (*triple)(void* context, uint32_t group, uint32_t third, uint32_t first, uint32_t second);
    void (*block60009)(void* context, const void* payload);
    void (*event1)(void* context, uint32_t word1, uint32_t word2);
    void (*event2)(void* context, uint32_t word1, uint32_t word2);
    void (*event3)(void* context, uint32_t word1, uint32_t word2);
    void (*event4)(void* context, uint32_t word1, uint32_t word2, uint32_t word3, uint32_t word4);
    void (*event5)(void* context, uint32_t word1, const void* bytes64, uint32_t word72, uint32_t word76,
                   int32_t word80IsOne, uint32_t word84, uint32_t word88);
    void (*event6)(void* context, const void* record);
    void (*frameBegins)(void* context);
    void (*frameEnds)(void* context);
    void (*processVariables)(void* context, uint32_t value, int32_t referenceMatches, uint32_t reference,
                             const void* data);
    void (*detach)(void* context);
} ETHER_CHANNEL_WRITER_FUNCTIONS;


/* ---- the channel data exports -------------------------------------------------
 *
 * Three ways of working, chosen per call:
 * - user class 32 or 64 (Ether_SetUserID): the exports keep a set of
 *   activated sessions and call the device link's streaming registration
 *   directly; no engine is made and Ether_ReceiveChannelData hands out nothing;
 * - otherwise, TCP/IP (protocol selector 1): each session has at most one
 *   channel data engine (Ether_ACTActivate .. Ether_ACTDeactivate; also ended
 *   when the session is closed), which opens the device's data connection,
 *   receives frames on a thread of its own and hands them out;
 * - otherwise (NetBIOS), and for the frame type 47: Ether_ReceiveChannelDataEx
 *   reads one frame straight from the session.
 * Codes: ETHER_ERR_NULLARG (-9) for a missing list/info/parameters;
 * ETHER_ERR_RANGE (-6) for more than 570 channels; ETHER_ERR_ARG (-4) for a
 * session that is not activated, no engine where one is needed, or NetBIOS
 * where the engine is needed; KLTCP_ERR_CLOSED (-3454) from
 * Ether_ReceiveChannelData for a TCP/IP session without engine; frame errors
 * (-290, -800, -162) and the device link's codes. */

#ifdef __cplusplus
extern "C" {
#endif

/* info[0] = 1 when channel data are possible, info[1] = 1 when the session is
 * activated (has an engine). 0; -9. */
NETVAN20_API int32_t Ether_ACTGetInfo(int32_t session, uint32_t* info);
/* Makes the session's engine (parameters must be given, they are not read).
 * 0 (also when the session has one); -9; -4 (NetBIOS, or no open session);
 * the open's failure code; -1. */
NETVAN20_API int32_t Ether_ACTActivate(int32_t session, const void* parameters);
/* Ends the session's engine (its receive thread and data connection). 0; -4 in NetBIOS mode. */
NETVAN20_API int32_t Ether_ACTDeactivate(int32_t session);
/* Registers channels: list = u16 count, then count entries of 34 bytes (u16
 * channel, u32 poll interval in ms, u32 second parameter, 24 bytes for the
 * device). mode 0 replace, 1 add or update, 2 remove, 3 clear (a count of 0
 * always clears). 0; -9; -6; -5 (table full); -4; the device link's code. */
NETVAN20_API int32_t Ether_ACTRegisterChannelList(int32_t session, int32_t mode, const void* list);
/* Registers process variables: list = u32 count, then count u32 identifiers. */
NETVAN20_API int32_t Ether_ACTRegisterPVVarList(int32_t session, int32_t mode, const uint32_t* list);
/* Waits until everything the device sent before a request of `channel` is in
 * (pushed: at most 10 s; polled: one poll request's frame). 0 or the pending
 * error of the receive. */
NETVAN20_API int32_t Ether_ACTSynchronisation(int32_t session, int32_t channel);
/* Throws every received frame away; tables handed out before become invalid. */
NETVAN20_API int32_t Ether_ACTDiscardData(int32_t session);
/* Attaches a ChannelDataWriter object (C++; NULL detaches). The previous
 * writer is told Detach first. 0; -5 when the engine is busy for 2000 ms. */
NETVAN20_API int32_t Ether_ACTAttachWriter(int32_t session, void* writer);
/* The same for a C writer: the functions are copied; NULL detaches. */
NETVAN20_API int32_t Ether_ACTAttachWriterFunctions(int32_t session, const ETHER_CHANNEL_WRITER_FUNCTIONS* functions);
/* Resets the channel positions and asks the ChannelProperties object (C++)
 * for the process-variable reference. */
NETVAN20_API int32_t Ether_ACTSetChannelProperties(int32_t session, void* properties);
/* Hands out a descriptor table in *dataOut: type (low 16 bits) 58 a snapshot
 * of the selected pseudo channels, 1 nothing, any other the next frame or the
 * merged frames; all != 0 asks the device for every channel (polled mode).
 * The table stays owned by the library: frame tables until the next retrieval
 * (other than 58), a discard or the engine's end; snapshot tables until the
 * next snapshot. A pending receive error is returned instead (once). */
NETVAN20_API int32_t Ether_ReceiveChannelData(int32_t session, int32_t type, int32_t all, const void** dataOut);
/* Sends a command message on the session; the 6-byte command 44 with 4 in
 * its third word first clears the engine's stopped channels. */
NETVAN20_API int32_t Ether_SendCommand(int32_t session, const void* message, uint32_t length);

#ifdef __cplusplus
}

/* Reads one frame straight from the session into the library's buffer;
 * *dataOut = its descriptor table, valid until the next call. Type 1 frees the
 * buffer. C++ linkage (the system's decorated export). NetBIOS sessions: -5
 * (not in this build). */
NETVAN20_API int Ether_ReceiveChannelDataEx(int session, unsigned short type, void** dataOut);
#endif

#ifdef __cplusplus

/* ---- the writer and properties objects for C++ callers ------------------------
 *
 * The calling program derives from these classes; the library calls their
 * virtual operations in this declaration order (the slot order of the
 * system's interface; slot 0 is a placeholder that is never called). All
 * operations but detach run on the engine's receive thread with the engine's
 * lock held; detach runs on the thread that replaces the writer or destroys
 * the engine. */
class ChannelDataWriter {
public:
    virtual void Reserved() {}                                         /* slot 0, never called */
    virtual void StatusCode(int32_t code, uint32_t index) = 0;         /* 1: non-zero codes of a 60001 block */
    virtual void Error(int32_t code) = 0;                              /* 2: device and receive errors */
    virtual int32_t ChannelBlock(uint32_t channel, uint32_t count, const uint16_t* samples, const void* blockInfo,
                                 const void* position) = 0;            /* 3 */
    virtual void FirstBit(uint32_t bit, int32_t set) = 0;              /* 4: 60000, first word */
    virtual int32_t SecondBit(uint32_t bit, int32_t set) = 0;          /* 5: 60000, second word */
    virtual void Counter(uint64_t value) = 0;                          /* 6: 60002 */
    virtual void Record60003(const void* record) = 0;                  /* 7 */
    virtual void Value(uint32_t index, uint32_t value) = 0;            /* 8: 60004 */
    virtual void ShortValue(uint32_t index, uint16_t value) = 0;       /* 9: 60005 */
    virtual void Triple(uint32_t group, uint32_t third, uint32_t first, uint32_t second) = 0; /* 10: 60006 */
    virtual void Block60009(const void* payload) = 0;                  /* 11 */
    virtual void Event1(uint32_t word1, uint32_t word2) = 0;           /* 12 */
    virtual void Event2(uint32_t word1, uint32_t word2) = 0;           /* 13 */
    virtual void Event3(uint32_t word1, uint32_t word2) = 0;           /* 14 */
    virtual void Event4(uint32_t word1, uint32_t word2, uint32_t word3, uint32_t word4) = 0; /* 15 */
    virtual void Event5(uint32_t word1, const void* bytes64, uint32_t word72, uint32_t word76, int32_t word80IsOne,
                        uint32_t word84, uint32_t word88) = 0;         /* 16 */
    virtual void Event6(const void* record) = 0;                       /* 17 */
    virtual void FrameBegins() = 0;                                    /* 18 */
    virtual void FrameEnds() = 0;                                      /* 19 */
    virtual void ProcessVariables(uint32_t value, int32_t referenceMatches, uint32_t reference,
                                  const void* data) = 0;               /* 20: 65529 */
    virtual void Detach() = 0;                                         /* 21 */

protected:
    ~ChannelDataWriter() = default;
};

/* The channel properties object of Ether_ACTSetChannelProperties: the library
 * calls operation 0 (Query) and, when its low 16 bits are not 0, operation 4
 * (Read) with the key, 2 and the place of the process-variable reference. */
class ChannelProperties {
public:
    virtual int32_t Query(uint32_t* key, int32_t* result) = 0;                 /* operation 0 */
    virtual int32_t Operation1() { return 0; }                                 /* not called */
    virtual int32_t Operation2() { return 0; }                                 /* not called */
    virtual int32_t Operation3() { return 0; }                                 /* not called */
    virtual int32_t Read(uint32_t key, uint32_t what, uint32_t* valueOut) = 0; /* operation 4 */

protected:
    ~ChannelProperties() = default;
};

#endif /* __cplusplus */

#endif

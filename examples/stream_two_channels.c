/* A first program with the network access library, in plain C: registers to
 * the network, searches the devices, opens a session to one of them, registers
 * two channels, streams them for a number of seconds by retrieval and prints
 * the samples per second and the last value of each channel.
 *
 * Usage: stream_two_channels SECONDS [PORT [DEVICE]]
 *   SECONDS  how long to stream, 1..3600
 *   PORT     the devices' port (default 1200)
 *   DEVICE   the device to stream from (default: the first one found)
 * Exit status: 0 streamed, 1 a library call failed, 2 wrong arguments. */
#define _POSIX_C_SOURCE 200809L

#include <netvan20.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define MAX_DEVICES 32
#define CHANNELS 2
#define CHANNEL_ENTRY_BYTES 34 /* u16 channel, u32 poll interval, u32 second parameter, 24 bytes */

struct channel_total {
    uint16_t channel;
    unsigned long long samples;
    uint16_t last;
};

static double now_seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static void pause_ms(long milliseconds) {
    struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&wait, NULL);
}

/* A library result is an error when it lies below 0 and above -10000. */
static int failed(const char* what, int32_t result) {
    if (result < 0 && result > -10000) {
        fprintf(stderr, "%s failed: %d\n", what, (int)result);
        return 1;
    }
    return 0;
}

static long number_argument(const char* text, long lowest, long highest) {
    char* end = NULL;
    long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < lowest || value > highest) return -1;
    return value;
}

/* The channel list: u16 count, then one 34-byte entry per channel
 * (little-endian, as the device takes it). */
static void channel_list(uint8_t* list, const struct channel_total* channels) {
    memset(list, 0, 2 + CHANNELS * CHANNEL_ENTRY_BYTES);
    list[0] = CHANNELS;
    for (int i = 0; i < CHANNELS; ++i) {
        uint8_t* entry = list + 2 + i * CHANNEL_ENTRY_BYTES;
        entry[0] = (uint8_t)(channels[i].channel & 0xFF);
        entry[1] = (uint8_t)(channels[i].channel >> 8);
    }
}

/* Counts the samples of one handed-out descriptor table. The table stays the
 * library's; it is read before the next retrieval. */
static void take_frame(const ETHER_BLOCK_DESCRIPTOR* block, struct channel_total* channels) {
    for (; block->tag != ETHER_TAG_END; ++block) {
        for (int i = 0; i < CHANNELS; ++i) {
            if (block->tag != channels[i].channel || block->count == 0) continue;
            channels[i].samples += block->count;
            /* Samples are 16-bit words; the frame does not align them. */
            memcpy(&channels[i].last, (const uint8_t*)block->payload + 2 * (block->count - 1), 2);
        }
    }
}

/* Streams for `seconds` from an open session. */
static int stream(int32_t session, long seconds, struct channel_total* channels) {
    const uint32_t parameters[4] = {0, 0, 0, 0}; /* not read, but must be given */
    uint8_t list[2 + CHANNELS * CHANNEL_ENTRY_BYTES];
    if (failed("Ether_ACTActivate", Ether_ACTActivate(session, parameters))) return 1;
    channel_list(list, channels);
    int status = failed("Ether_ACTRegisterChannelList", Ether_ACTRegisterChannelList(session, 0, list));
    const double start = now_seconds();
    double elapsed = 0;
    while (status == 0 && (elapsed = now_seconds() - start) < (double)seconds) {
        const void* table = NULL;
        status = failed("Ether_ReceiveChannelData", Ether_ReceiveChannelData(session, 0, 0, &table));
        if (status != 0) break;
        const ETHER_BLOCK_DESCRIPTOR* first = table;
        if (first == NULL || first->tag == ETHER_TAG_END) {
            pause_ms(10); /* nothing received yet */
            continue;
        }
        take_frame(first, channels);
    }
    Ether_ACTDeactivate(session);
    if (status != 0) return status;
    for (int i = 0; i < CHANNELS; ++i) {
        printf("channel %u: %llu samples in %.2f s, %.0f samples/s, last value %u\n", channels[i].channel,
               channels[i].samples, elapsed, (double)channels[i].samples / elapsed, channels[i].last);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: %s SECONDS [PORT [DEVICE]]\n", argv[0]);
        return 2;
    }
    const long seconds = number_argument(argv[1], 1, 3600);
    const char* port = argc > 2 ? argv[2] : "1200";
    if (seconds < 0 || number_argument(port, 1, 65535) < 0) {
        fprintf(stderr, "SECONDS must be 1..3600 and PORT 1..65535\n");
        return 2;
    }

    /* Set-up: the profile (defaults when there is none), then the registration. */
    Ether_ReadGlobalProfile(NULL);
    uint32_t registration = 0;
    if (failed("Ether_RegisterToNet", Ether_RegisterToNet("EXAMPLE", 0, 1, 0, port, &registration))) return 1;
    printf("registered on port %s\n", port);

    KLTCP_SEARCH_ENTRY found[MAX_DEVICES];
    const int32_t count = Ether_AdminFindAlluNodyraNames(found, MAX_DEVICES);
    printf("found %d device(s)\n", (int)count);
    for (int32_t i = 0; i < count; ++i) {
        /* The fields need not be NUL-terminated. */
        printf("  %.16s \"%.32s\"\n", found[i].name, found[i].longName);
    }
    char device[17] = "";
    if (argc > 3) {
        snprintf(device, sizeof device, "%s", argv[3]);
    } else if (count > 0) {
        snprintf(device, sizeof device, "%.16s", found[0].name);
    }
    int status = 1;
    if (device[0] == '\0') {
        fprintf(stderr, "no device found\n");
    } else {
        const int32_t session = Ether_Open(device);
        if (!failed("Ether_Open", session)) {
            printf("session to %s open\n", device);
            struct channel_total channels[CHANNELS] = {{0, 0, 0}, {1, 0, 0}};
            printf("streaming channels %u and %u for %ld s\n", channels[0].channel, channels[1].channel, seconds);
            fflush(stdout);
            status = stream(session, seconds, channels);
            Ether_Close(session);
        }
    }
    Ether_UnRegisterFromNet("EXAMPLE", 1, 0, registration);
    return status;
}

/* Two fixed 16-bit words of the device protocol, shared by the PC side and
 * by whatever stands in for a device (the simulator):
 *
 * KLTCP_HALT_CODE    guards the halt request (written to word 0x500000) and
 *                    the restart request (word 0x500001) of the signal
 *                    processor.
 * KLTCP_MARKER_WORD  written to the status words 0x400001 and 0x40000A after
 *                    a halt; also the answer with which a device accepts a
 *                    reboot request (KLTCP_SetReboot).
 *
 * Neither is 0. The devices' program expects exactly these values: never
 * change them.
 */
#ifndef KLTCP20_DEVICE_WORDS_H
#define KLTCP20_DEVICE_WORDS_H

#define KLTCP_HALT_CODE 0x5AA5u
#define KLTCP_MARKER_WORD 0xC35Au

#endif

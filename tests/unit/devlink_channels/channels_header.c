/* The public header of the device link compiles as C, and its channel records
 * have the documented sizes there too. */
#include <kltcp20.h>

_Static_assert(sizeof(KLTCP_PAI_COMMAND) == 2 + 2 * sizeof(void*) + 5 * 4, "the PAI record is packed");
_Static_assert(sizeof(void*) != 8 || sizeof(KLTCP_DIF_COMMAND) == 40, "DIF record on 64-bit");
_Static_assert(sizeof(void*) != 8 || sizeof(KLTCP_UNIFIED_COMMAND) == 48, "unified record on 64-bit");
_Static_assert(sizeof(void*) != 8 || sizeof(KLTCP_UNIFIED_ITEM) == 16, "unified item on 64-bit");

/* Referenced from the C++ tests, so that this file is linked and compiled. */
int kvt_channels_header_is_c(void) {
    KLTCP_SYSMON_MONITOR monitor = 0;
    return monitor == 0;
}

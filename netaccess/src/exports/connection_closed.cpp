#include "netvan20.h"

// Placeholder until the device directory forgets the session.
extern "C" int32_t Ether_ConnectionClosed(int32_t /*session*/) { return 0; }

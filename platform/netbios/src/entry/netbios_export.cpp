// The exported entry point: checks the control block, runs the command or
// hands it to a thread of its own, and never lets an exception out.
#include "engine.h"

extern "C" uint8_t Netbios(NCB* ncb) {
    if (ncb == nullptr) return NRC_BADDR;
    try {
        if (ncb->ncb_command & ASYNCH) return kvt::netbios::submit(ncb);
        return kvt::netbios::execute(ncb);
    } catch (...) {
        ncb->ncb_retcode = ncb->ncb_cmd_cplt = NRC_SYSTEM;
        return NRC_SYSTEM;
    }
}

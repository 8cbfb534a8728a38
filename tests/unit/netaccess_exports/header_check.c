/* The public header compiles as C (this file) and as C++ (header_check.cpp),
 * and a C program links against the library and calls it. */
#include <netvan20.h>

int main(void) {
    /* Needs no network: two names of one function, and a user class that is ignored. */
    return Ether_RegisterTCPClientTask() == 0 && Ether_UnRegisterTCPClientTask() == 0 && Ether_SetUserID(3) == 0 ? 0 : 1;
}

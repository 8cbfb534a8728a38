// The public header compiles as C++ too, with the strictest warnings of the
// project, and its declarations link against the library.
#include <netvan20.h>

int main() {
    return Ether_RegisterTCPClientTask() == 0 && Ether_GetErrorStatus(7) == 0 ? 0 : 1;
}

// The public header compiles as C++ too, with the strictest warnings of the
// project, and its declarations link against the library.
#include <kltcp20.h>

int main() {
    return NetCheckSubnetMask("192.168.1.10", "255.255.255.0") == 0 ? 0 : 1;
}

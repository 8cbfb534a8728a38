/* The public header compiles as C (this file) and as C++ (header_check.cpp),
 * and a C program links against the library and calls it. */
#include <kltcp20.h>

int main(void) {
    return NetCheckSubnetMask("192.168.1.10", "255.255.255.0") == 0 ? 0 : 1;
}

/* Calls through the XML-RPC exports of libnetvan20, written in C against the
 * public header (the string object included), for the interoperation script.
 *
 * Usage: netaccess_xmlrpc_interop_tool PORT METHOD PARAMSFILE [METHOD PARAMSFILE]...
 * Opens one session to 127.0.0.1 at PORT; per call prints
 * "status fault length\n", then the result text and a line end. A params file
 * of length 0 sends no parameter. */
#include <kltcp20.h>
#include <kvt/platform.h>
#include <netvan20.h>
#include <stdio.h>
#include <stdlib.h>

static NETVAN_STRING* readFile(const char* path) {
    FILE* file = fopen(path, "rb");
    if (file == NULL) return NULL;
    char buffer[65536];
    size_t length = fread(buffer, 1, sizeof buffer, file);
    fclose(file);
    NETVAN_STRING* text = Ether_StringCreate(NULL);
    if (text != NULL && Ether_StringSet(text, buffer, (uint32_t)length) != 0) {
        Ether_StringFree(text);
        return NULL;
    }
    return text;
}

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        fprintf(stderr, "usage: %s PORT METHOD PARAMSFILE [METHOD PARAMSFILE]...\n", argv[0]);
        return 2;
    }
    uint32_t registration = 0;
    uint32_t connection = KLTCP_NO_CONNECTION;
    if (KLTCP_RegisterToNet(argv[1], &registration) != 0 ||
        NetCall(registration, "127.0.0.1", argv[1], &connection) != 0) {
        fprintf(stderr, "no session to port %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        NETVAN_STRING* params = readFile(argv[i + 1]);
        NETVAN_STRING* result = Ether_StringCreate(NULL);
        uint8_t fault = 0;
        if (params == NULL || result == NULL) {
            fprintf(stderr, "cannot read %s\n", argv[i + 1]);
            status = 1;
        } else {
            int32_t code = Ether_XMLRPCExecute((int32_t)connection, argv[i], params, result, &fault);
            printf("%d %d %u\n%s\n", code, fault, result->length, result->text != NULL ? result->text : "");
        }
        Ether_StringFree(params);
        Ether_StringFree(result);
    }
    KLTCP_Hangup(connection);
    KLTCP_UnRegisterFromNet(registration);
    return status;
}

/* Stands in for a wrong build of the vendor library: two of the twelve names. */
#include <stdint.h>

int32_t Printer_Open(const char* port, const char* settings, const char* mode) {
    (void)port;
    (void)settings;
    (void)mode;
    return 1;
}

int32_t Printer_Close(int32_t handle) { return handle; }

/* The vendor library's C interface, as the print server calls it.
 *
 * Every number is a 32-bit signed integer; texts are zero-terminated 8-bit
 * Windows-1252. A failing call returns a negative result code:
 *   -1 general error, -2 communication problem, -3 serious file error,
 *   -4 out of paper, -5 out of ribbon, -8 out of memory
 * (-6 and -7 are the "already done" answers of PrintLabel and SendLayout).
 * Printer_GetStatus returns the printer's status bits when it succeeds:
 *   1 paper out, 4 ribbon out, 8 print head up.
 *
 * The library is loaded at run time from the program folder (comapi_loader.h)
 * so that another build of these twelve functions can stand in its place.
 */
#ifndef KEVRA_COMAPI32_H
#define KEVRA_COMAPI32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define COMAPI_EXPORT __declspec(dllexport)
#else
#define COMAPI_EXPORT __attribute__((visibility("default")))
#endif

/* port: "COM<n>:" or "NETBOX:<address>[#<port>]"; settings: "<baud>,n,8,1,x"
 * for a serial port, empty for the network; mode: "m". Returns a handle, 1 or
 * more on contact, else a result code. */
COMAPI_EXPORT int32_t Printer_Open(const char* port, const char* settings, const char* mode);
COMAPI_EXPORT int32_t Printer_Close(int32_t handle);
COMAPI_EXPORT int32_t Printer_GetStatus(int32_t handle, int32_t request);
COMAPI_EXPORT int32_t Printer_SetParameter(int32_t handle, int32_t number, int32_t value);
COMAPI_EXPORT int32_t Printer_LockParameters(int32_t handle);
COMAPI_EXPORT int32_t Printer_ServiceCommand(int32_t handle, int32_t code, const char* input,
                                             char* reply, int32_t replySize);
COMAPI_EXPORT int32_t Printer_GetCounter(int32_t handle, int32_t counter, int32_t* value1,
                                         int32_t* value2, int32_t* value3, int32_t* value4,
                                         int32_t* value5);
COMAPI_EXPORT int32_t Printer_SetCounter(int32_t handle, int32_t counter, int32_t value,
                                         int32_t arg1, int32_t arg2, int32_t arg3);
COMAPI_EXPORT int32_t Printer_Init(int32_t handle, const char* mode);
COMAPI_EXPORT int32_t Printer_SendLayout(int32_t handle, const char* path);
COMAPI_EXPORT int32_t Printer_SendVariable(int32_t handle, const char* text, int32_t count);
COMAPI_EXPORT int32_t Printer_PrintLabel(int32_t handle, int32_t count, const char* mode);

/* The twelve entry points as one table, filled by the loader or by a fake. */
typedef struct ComApiFunctions {
    int32_t (*Printer_Open)(const char*, const char*, const char*);
    int32_t (*Printer_Close)(int32_t);
    int32_t (*Printer_GetStatus)(int32_t, int32_t);
    int32_t (*Printer_SetParameter)(int32_t, int32_t, int32_t);
    int32_t (*Printer_LockParameters)(int32_t);
    int32_t (*Printer_ServiceCommand)(int32_t, int32_t, const char*, char*, int32_t);
    int32_t (*Printer_GetCounter)(int32_t, int32_t, int32_t*, int32_t*, int32_t*, int32_t*,
                                  int32_t*);
    int32_t (*Printer_SetCounter)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    int32_t (*Printer_Init)(int32_t, const char*);
    int32_t (*Printer_SendLayout)(int32_t, const char*);
    int32_t (*Printer_SendVariable)(int32_t, const char*, int32_t);
    int32_t (*Printer_PrintLabel)(int32_t, int32_t, const char*);
} ComApiFunctions;

#ifdef __cplusplus
}
#endif

#endif

/* Crate access library: enumerates the crates that the crate server sees, opens a crate and
 * reads which module type sits in each slot. Calls return 0 (or a count) on success and a
 * negative VMK_E_* code on failure.
 *
 * The crate server is reached over TCP at the address and port a call names; the environment
 * variable VMK_SERVER=HOST:PORT overrides both (tests, or a server on another port). */
#ifndef VMKAPI_H
#define VMKAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VMK_MAX_CRATES 16
#define VMK_SERIAL_SIZE 16
#define VMK_MAX_SLOTS 16
#define VMK_MODULE_NONE 0x0000
#define VMK_MODULE_VMK70 0x2323
#define VMK_DEFAULT_ADDRESS "127.0.0.1"
#define VMK_DEFAULT_PORT 11111

enum VMK_Error {
    VMK_OK = 0,
    VMK_E_PARAM = -1,        /* a null handle or buffer, a bad slot number */
    VMK_E_NOT_OPEN = -2,     /* the handle has no connection */
    VMK_E_CONNECT = -3,      /* the crate server does not answer at the address */
    VMK_E_IO = -4,           /* the connection broke during a call */
    VMK_E_PROTOCOL = -5,     /* the server answered something this library does not understand */
    VMK_E_NO_CRATE = -6,     /* no crate with that serial */
    VMK_E_CRATE_FAULT = -7,  /* the crate refused to open */
    VMK_E_NO_MODULE = -8,    /* nothing in that slot */
    VMK_E_TIMEOUT = -9,      /* the server did not answer in time */
};

/* A connection to the crate server: either the service connection (crate enumeration) or one
 * crate opened by serial. Plain data; VMK_Init makes it unopened. */
typedef struct VMK_Handle {
    int fd;                               /* socket, -1 when not open */
    char crateSerial[VMK_SERIAL_SIZE + 1]; /* the crate opened by VMK_OpenCrate, zero-terminated */
} VMK_Handle;

int VMK_Init(VMK_Handle* handle);
/* 0 when the handle is open, VMK_E_NOT_OPEN otherwise. */
int VMK_IsOpened(const VMK_Handle* handle);
int VMK_OpenSvcControl(VMK_Handle* handle, const char* address, int port);
/* Fills the table with the serials of the crates the server sees, in its order; unused rows are
 * zero-filled, and a serial of exactly 16 characters has no terminator. Returns the number of
 * crates. */
int VMK_GetCrates(VMK_Handle* handle, char serials[VMK_MAX_CRATES][VMK_SERIAL_SIZE]);
int VMK_OpenCrate(VMK_Handle* handle, const char* address, int port, int flags, const char* serial);
/* types[i] is the module type in slot i + 1 (VMK_MODULE_NONE when empty). Returns the slot count. */
int VMK_GetCrateModules(VMK_Handle* handle, uint16_t types[VMK_MAX_SLOTS]);
/* Resets the module in a slot (1-based) of the crate with that serial, so that it can be opened again. */
int VMK_ResetModule(VMK_Handle* handle, int flags, const char* serial, int slot, int reserved);
int VMK_Close(VMK_Handle* handle);
/* A text for every code; never null. */
const char* VMK_GetErrorString(int code);

#ifdef __cplusplus
}
#endif

#endif

/* VMK70 module library: opens a VMK70 DAC module in a crate through the crate server,
 * configures its outputs and digital input, turns volts into DAC words, starts master and
 * slave modules on the same sample, streams DAC words to the module and receives the master's
 * digital-input stream. Calls return 0 (or a count) on success and a negative VMK70_E_* code
 * on failure.
 *
 * VMK70_Send and VMK70_RecvInStreamData may be called on the same handle from two threads at
 * once (they use separate connections); every other call on a handle must come from one thread
 * at a time. */
#ifndef VMK70API_H
#define VMK70API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VMK70_MAX_CHANNELS 16
#define VMK70_NAME_SIZE 8
#define VMK70_SERIAL_SIZE 16

/* Output selector of a DAC channel. */
#define VMK70_OUTPUT_DIRECT 0 /* ±10 V */
#define VMK70_OUTPUT_DIV10 1  /* the 1:10 output, ±1 V */

/* Role of a module in a synchronous start. */
#define VMK70_ROLE_ALONE 0
#define VMK70_ROLE_MASTER 1
#define VMK70_ROLE_SLAVE 2

/* VMK70_PrepareDacData flags. */
#define VMK70_DAC_VOLTS 1 /* the values are volts at the module output */

/* A DAC word: bits 31..28 the DAC channel, bits 23..0 a signed 24-bit code; full scale
 * (±8388607) is the selected output's range. */
#define VMK70_DAC_CODE_MAX 8388607

/* Digital-input stream words carry 24 samples in bits 23..0, the earliest in bit 23. */
#define VMK70_DI_SAMPLES_PER_WORD 24

enum VMK70_Error {
    VMK70_OK = 0,
    VMK70_E_PARAM = -1,         /* a null handle or buffer, a bad count or channel */
    VMK70_E_NOT_OPEN = -2,      /* the handle is not open */
    VMK70_E_CONNECT = -3,       /* the crate server does not answer */
    VMK70_E_IO = -4,            /* the connection broke during a call */
    VMK70_E_PROTOCOL = -5,      /* an answer this library does not understand */
    VMK70_E_NO_CRATE = -6,      /* no crate with that serial */
    VMK70_E_NO_MODULE = -7,     /* no VMK70 module in that slot */
    VMK70_E_BUSY = -8,          /* the module is open by another client */
    VMK70_E_OPEN_FAILED = -9,   /* the module did not answer; reset it and try again */
    VMK70_E_CONFIG = -10,       /* the module refused the configuration */
    VMK70_E_NOT_CONFIGURED = -11, /* streaming needs VMK70_Configure first */
    VMK70_E_STATE = -12,        /* the call does not fit the module's streaming state */
    VMK70_E_START = -13,        /* the synchronous start failed */
    VMK70_E_TIMEOUT = -14,      /* nothing happened within the time-out */
    VMK70_E_SEND = -15,         /* the module refused the data */
    VMK70_E_NOT_MASTER = -16,   /* the call needs the master module */
    VMK70_E_NOT_SLAVE = -17,    /* the call needs a slave module */
    VMK70_E_OVERRUN = -18,      /* the input buffer overran: input words of this run were lost */
};

typedef struct VMK70_ChannelConfig {
    uint8_t enabled;     /* 1: the channel streams */
    uint8_t output;      /* VMK70_OUTPUT_DIRECT or VMK70_OUTPUT_DIV10 */
    uint8_t filter;      /* reconstruction filter; 0 = the module's default */
    double gain;         /* calibration correction; 0.0 = none */
    double offset;       /* calibration offset in volts; 0.0 = none */
    uint32_t reserved[4];
} VMK70_ChannelConfig;

typedef struct VMK70_Config {
    VMK70_ChannelConfig channel[VMK70_MAX_CHANNELS];
    uint8_t outEnable;   /* 1: the outputs follow the stream (0 holds them at 0 V) */
    uint8_t syncEnable;  /* 1: the module takes part in a synchronous start */
    uint8_t role;        /* VMK70_ROLE_* */
    int32_t diMode;      /* digital input: 0 off, 1 level, 2 continuous stream */
    int32_t diSource;    /* digital input: which line is sampled, from 1 */
    uint32_t outDivider; /* set by VMK70_FillOutFreq */
    uint32_t diDivider;  /* set by VMK70_FillDIAcqFreq */
} VMK70_Config;

typedef struct VMK70_Handle {
    VMK70_Config config;
    /* Filled by VMK70_Open. */
    char name[VMK70_NAME_SIZE + 1];
    char serial[VMK70_SERIAL_SIZE + 1];
    uint16_t version;
    uint8_t dacChannels;
    /* 1 from an accepted stream start (or a slave's arming) until VMK70_Stop. */
    uint8_t running;
    /* Filled by VMK70_Configure: the rates the module actually runs at. */
    double outFreq;     /* DAC samples per second */
    double diFreq;      /* digital-input samples per second */
    double inWordRate;  /* digital-input stream words per second: diFreq / 24 */
    /* Connections: commands and DAC data, and the digital-input stream. */
    int ctrlFd;
    int streamFd;
    uint32_t session;   /* the server's identifier of this open module */
} VMK70_Handle;

int VMK70_Init(VMK70_Handle* handle);
/* 0 when the handle is open, VMK70_E_NOT_OPEN otherwise. */
int VMK70_IsOpened(const VMK70_Handle* handle);
/* Opens the module in a slot (1-based) of the crate with that serial; fills name, serial,
 * version and dacChannels. */
int VMK70_Open(VMK70_Handle* handle, const char* address, int port, const char* crateSerial, int slot);
int VMK70_Close(VMK70_Handle* handle);

/* Chooses the nearest output rate the module can make (48000 exactly) and writes the divider
 * into the configuration; *obtained (if not null) receives that rate. */
int VMK70_FillOutFreq(VMK70_Config* config, double frequency, double* obtained);
int VMK70_FillDIAcqFreq(VMK70_Config* config, double frequency, double* obtained);
/* Applies the handle's configuration to the module and fills outFreq, diFreq and inWordRate. */
int VMK70_Configure(VMK70_Handle* handle);

/* Turns count volt values, interleaved over the enabled channels in ascending channel order,
 * into count DAC words for the selected outputs; values beyond an output's range are clipped,
 * and a value that is not a number gives 0 V. *produced (if not null) receives the count. */
int VMK70_PrepareDacData(const VMK70_Handle* handle, const double* values, int count, int flags,
                         uint32_t* words, int* produced);

/* Queues DAC words for playback, waiting up to timeoutMs for room; returns the number of words
 * accepted by then. */
int VMK70_Send(VMK70_Handle* handle, const uint32_t* words, int count, int timeoutMs);
/* Receives up to count digital-input words, waiting up to timeoutMs for them to become due;
 * returns the number received. *received (if not null) receives the same count. */
int VMK70_RecvInStreamData(VMK70_Handle* handle, uint32_t* words, int* received, int count, int timeoutMs);

/* Synchronous start: arm each slave, wait until it is ready, start the master (which starts
 * every armed slave of its crate on the same sample), then wait until each slave runs. A master
 * without armed slaves starts alone. */
int VMK70_StreamStartRequest(VMK70_Handle* slave, int flags);
int VMK70_StreamStartWaitSlaveReady(VMK70_Handle* slave, int timeoutMs);
int VMK70_StreamStart(VMK70_Handle* master, int flags);
int VMK70_StreamStartWaitDone(VMK70_Handle* slave, int timeoutMs);
int VMK70_Stop(VMK70_Handle* handle, int flags);

/* A text for every code; never null. */
const char* VMK70_GetErrorString(int code);

#ifdef __cplusplus
}
#endif

#endif

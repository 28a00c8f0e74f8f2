// The calls that work on the handle's configuration alone and need no connection.

#include "platform/common/dacword.h"
#include "platform/vmk70api/vmk70api.h"

extern "C" {

int VMK70_FillOutFreq(VMK70_Config* config, double frequency, double* obtained)
{
    const uint32_t divider = vmk70::dividerFor(frequency);
    if (!config || divider == 0)
        return VMK70_E_PARAM;
    config->outDivider = divider;
    if (obtained)
        *obtained = vmk70::rateFor(divider);
    return VMK70_OK;
}

int VMK70_FillDIAcqFreq(VMK70_Config* config, double frequency, double* obtained)
{
    const uint32_t divider = vmk70::dividerFor(frequency);
    if (!config || divider == 0)
        return VMK70_E_PARAM;
    config->diDivider = divider;
    if (obtained)
        *obtained = vmk70::rateFor(divider);
    return VMK70_OK;
}

int VMK70_PrepareDacData(const VMK70_Handle* handle, const double* values, int count, int flags,
                         uint32_t* words, int* produced)
{
    if (produced)
        *produced = 0;
    if (!handle || count < 0 || (count > 0 && (!values || !words)) || flags != VMK70_DAC_VOLTS)
        return VMK70_E_PARAM;
    int enabled[VMK70_MAX_CHANNELS];
    int enabledCount = 0;
    for (int c = 0; c < VMK70_MAX_CHANNELS; ++c) {
        if (handle->config.channel[c].enabled)
            enabled[enabledCount++] = c;
    }
    if (count > 0 && enabledCount == 0)
        return VMK70_E_NOT_CONFIGURED;
    double range[VMK70_MAX_CHANNELS];
    for (int k = 0; k < enabledCount; ++k)
        range[k] = vmk70::outputRangeVolts(handle->config.channel[enabled[k]].output);
    int k = 0;
    for (int i = 0; i < count; ++i) {
        words[i] = vmk70::encodeDacWord(enabled[k], values[i], range[k]);
        if (++k == enabledCount)
            k = 0;
    }
    if (produced)
        *produced = count;
    return count;
}

} // extern "C"

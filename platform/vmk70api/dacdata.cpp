// The calls that work on the handle's configuration alone and need no connection.

#include "platform/common/dacword.h"
#include "platform/vmk70api/vmk70api.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {

int VMK70_FillOutFreq(VMK70_Config* config, double frequency, double* obtained)
{
    // A divider of 0 means the frequency cannot be made; the configuration is then left as it was.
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

// Each call starts at the first enabled channel and keeps no position between calls, so a long
// signal must be split at whole frames.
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
    int i = 0;
#if defined(__SSE2__)
    // Two words at a time, each lane with the operations of encodeDacWord: the channels and
    // ranges of consecutive words follow the enabled channels round, laid out twice so that any
    // two neighbours can be read at once.
    double ranges[2 * VMK70_MAX_CHANNELS];
    // With channels 1, 4 and 6 enabled this holds 1, 4, 6, 1, 4, 6, so a pair starting at k = 2
    // reads 6 and 1 without a wrap.
    int channels[2 * VMK70_MAX_CHANNELS];
    for (int k = 0; k < 2 * enabledCount; ++k) {
        ranges[k] = range[k % enabledCount];
        channels[k] = enabled[k % enabledCount];
    }
    const __m128d fullScale = _mm_set1_pd(VMK70_DAC_CODE_MAX);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d zero = _mm_setzero_pd();
    const __m128i codeMask = _mm_set1_epi32(0xFFFFFF);
    for (int k = 0; i + 1 < count; i += 2) {
        const __m128d v = _mm_loadu_pd(values + i);
        __m128d scaled = _mm_mul_pd(_mm_div_pd(v, _mm_loadu_pd(ranges + k)), fullScale);
        // A NaN lane becomes 0 here. This must come before the clamp, since _mm_min_pd returns its
        // second operand for a NaN and would turn it into full scale.
        scaled = _mm_andnot_pd(_mm_cmpunord_pd(v, v), scaled);
        scaled = _mm_max_pd(_mm_min_pd(scaled, fullScale), _mm_sub_pd(zero, fullScale));
        // The half takes the sign of the value because the conversion cuts toward zero: -2.6
        // becomes -3.1 and then -3.
        const __m128d rounding = _mm_or_pd(half, _mm_and_pd(_mm_cmplt_pd(scaled, zero), _mm_set1_pd(-0.0)));
        // The mask keeps a negative code out of the channel bits: -3 becomes 0xFFFFFD.
        const __m128i code = _mm_and_si128(_mm_cvttpd_epi32(_mm_add_pd(scaled, rounding)), codeMask);
        words[i] = (static_cast<uint32_t>(channels[k] & 0xF) << 28) | static_cast<uint32_t>(_mm_cvtsi128_si32(code));
        words[i + 1] = (static_cast<uint32_t>(channels[k + 1] & 0xF) << 28)
            | static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(code, 1)));
        k += 2;
        // One subtraction is not enough for a single enabled channel, where k goes from 0 to 2 and
        // must return to 0. With three channels, k runs 0, 2, 1, 0.
        while (k >= enabledCount)
            k -= enabledCount;
    }
#endif
    for (int k = i % enabledCount; i < count; ++i) {
        // After the SSE2 loop only the last word of an odd count is left for this loop; without
        // SSE2 it encodes them all.
        words[i] = vmk70::encodeDacWord(enabled[k], values[i], range[k]);
        if (++k == enabledCount)
            k = 0;
    }
    if (produced)
        *produced = count;
    return count;
}

} // extern "C"

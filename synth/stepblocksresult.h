#pragma once

#include "synth/stepblocks.h"
#include "synth/syntherror.h"

#include <utility>
#include <variant>

// Either the blocks of a step or the reason there are none.
class StepBlocksResult {
public:
    StepBlocksResult(StepBlocks blocks) : mValue(std::move(blocks)) {}
    StepBlocksResult(SynthError error) : mValue(std::move(error)) {}

    bool ok() const { return std::holds_alternative<StepBlocks>(mValue); }

    // Only when ok().
    StepBlocks& blocks() { return std::get<StepBlocks>(mValue); }
    const StepBlocks& blocks() const { return std::get<StepBlocks>(mValue); }

    // Only when not ok().
    const SynthError& error() const { return std::get<SynthError>(mValue); }

private:
    std::variant<StepBlocks, SynthError> mValue;
};

#include "Synth.h"

Synth::Synth() = default;

Synth::~Synth() = default;

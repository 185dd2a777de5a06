#include "Synth.h"
#include "SynthOscillatorBase.h"

Synth::Synth()
{
    SynthOscillatorBase::addInstance();
}

Synth::~Synth()
{
    SynthOscillatorBase::removeInstance();
}

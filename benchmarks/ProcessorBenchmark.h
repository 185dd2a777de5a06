#pragma once

// One benchmark per factory preset, named after it: the names are found at run time, so main registers them.
void registerFactoryPresetBenchmarks();

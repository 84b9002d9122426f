#pragma once

// Signalsmith Linear's real FFT, for the analysers. Its fft.h calls std::memcpy without
// including <cstring> itself.
#include <cstring>

#include <signalsmith-linear/fft.h>

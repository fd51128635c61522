// Namespace Quenor_Base: the basic geometry of the survey trade for the host.
#pragma once

#include "facade/DataTypeConverter.h"
#include "facade/Host.h"

namespace Quenor_Base {

/// Distances, azimuths and the cosine theorem. Holds nothing; no Dispose.
class MSurveyBaseAlogorithm {
public:
    /// Plane distance, metres.
    double CalDistance(double startX, double startY, double endX, double endY) const;
    /// Azimuth of (deltaX, deltaY), radians in [0, 2π); CalculteAzimuth(0, 0) = 3π/2.
    double CalculteAzimuth(double deltaX, double deltaY) const;
    /// Third side from two distances (metres) and two circle readings (packed ddd.mmss), metres.
    double CosineTheoremCaclute(double s1, double s2, double hz1, double hz2) const;
};

/// What the library may take of the machine, for the whole process: the thread count of its parallel loops and
/// the memory budget against which every adjuster refuses a network too large for memory. Holds nothing; no
/// Dispose. The figures are the same to the last bit for every thread count.
class MResources {
public:
    /// Threads of the parallel loops: the setting, or OpenMP's number (omp_get_max_threads(), so
    /// OMP_NUM_THREADS holds) when none is made; 1 in a build without OpenMP. At least 1.
    static int GetThreadCount();
    /// n ≥ 1 threads (at most 1024); 0 returns to OpenMP's number. Host::ArgumentError when n < 0 or n > 1024.
    static void SetThreadCount(int n);
    /// Bytes the adjusters may plan for: 80 % of the smaller of the machine's memory and the limit of the
    /// process's control group (a container), or the lower setting; +∞ when neither is known and nothing is set.
    static double GetMemoryBudget();
    /// Lowers the budget to `bytes` (a setting above the default has no effect); 0 returns to the default.
    /// Host::ArgumentError when bytes is negative, NaN or infinite.
    static void SetMemoryBudget(double bytes);
    /// The smaller of the machine's memory and the control group's limit, bytes (0 when neither is known).
    static double GetSystemMemory();
    /// Null when the C library converts between the host's text and the library's GBK; otherwise why not
    /// (ASCII). Without the converter every call that converts non-ASCII text raises
    /// Quenor_Engine::CodePageError (a std::runtime_error) with this text, so a host checks once at start-up.
    static Host::String GetTextConversionProblem();
};

}  // namespace Quenor_Base

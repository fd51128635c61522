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

}  // namespace Quenor_Base

// Basic survey geometry: distances, azimuths, the cosine theorem, polar positioning, direction
// differences and the lookup of an observation at a station. Azimuths run from +X (north) towards +Y
// (east), in radians, in [0, 2π).
#pragma once

#include <memory>
#include <string>

#include "foundation/Point2D.h"
#include "foundation/SurveyStationDataInfo.h"

namespace Quenor_Engine {

class SurveyBaseAlogorithm {
public:
    /// Plane distance between two points, metres; 0.0 when either pointer is null.
    static double CalDistance(const Point2D* startPoint, const Point2D* endPoint);
    /// √((startX−endX)² + (startY−endY)²), metres.
    static double CalDistance(double startX, double startY, double endX, double endY);
    /// Azimuth start -> end, radians. Both points must be non-null.
    static double CalculteAzimuth(const Point2D* startPoint, const Point2D* endPoint);
    /// Azimuth of the coordinate differences, radians in [0, 2π). |deltaX| < 1e-10 gives π/2 when
    /// deltaY > 0 and 3π/2 otherwise (so two coincident points give 3π/2).
    static double CalculteAzimuth(double deltaX, double deltaY);
    /// CalculteAzimuth(endX − startX, endY − startY).
    static double CalculteAzimuth(double startX, double startY, double endX, double endY);
    /// Index of the largest element (the first of equal maxima); 0 when size ≤ 1.
    static int GetMaxValueIndex(const double* data, int size);
    /// Third side of the triangle seen from a station: distances s1, s2 (metres) to two targets with
    /// circle readings hz1, hz2 (packed ddd.mmss). The angle hz2 − hz1 is taken in [0, 360°).
    static double CosineTheoremCaclute(double s1, double s2, double hz1, double hz2);
    /// (B.X − A.X)·(C.Y − B.Y) − (B.Y − A.Y)·(C.X − B.X); positive when A, B, C turn from +X towards +Y…
    /// i.e. the sign of the turn in the X/Y frame. Points must be non-null.
    static double CounterClockWise(const Point2D* pointA, const Point2D* pointB, const Point2D* pointC);
    /// New unnamed point at distance dblS (metres) from startP, on the line turned by dblA (radians, in
    /// the azimuth sense) from the orientation line startP -> endP. The caller owns the result.
    static std::unique_ptr<Point2D> Polarpositioning(const Point2D* startP, const Point2D* endP, double dblS,
                                                     double dblA);
    /// dir2 − dir1 in radians, plus 2π when negative.
    static double GetDeltaAnzimuth(double dir1, double dir2);
    /// Angle between two directions (radians), in [0, π].
    static double GetDblA(double dir1, double dir2);
    /// First direction reading of the station to the named target (packed ddd.mmss) into dir; false and
    /// dir unchanged when the station has no direction to it.
    static bool FoundDir(const SurveyStationDataInfo* staData, std::string endPoint, double& dir);
    /// First distance of the station to the named target (metres) into dblS; false and dblS unchanged
    /// when the station has no distance to it.
    static bool FoundSid(const SurveyStationDataInfo* staData, std::string endPoint, double& dblS);
};

}  // namespace Quenor_Engine

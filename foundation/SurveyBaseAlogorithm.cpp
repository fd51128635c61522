/*
 * Computes plane geometry without keeping any state. The point overloads reduce to coordinate
 * differences, and every azimuth, including the one Polarpositioning starts from, comes from the
 * two-argument CalculteAzimuth. The Found functions search a station's observations and hand back
 * the stored value unconverted.
 */
#include "foundation/SurveyBaseAlogorithm.h"

#include <cmath>

#include "foundation/Angle.h"

namespace Quenor_Engine {

double SurveyBaseAlogorithm::CalDistance(const Point2D* startPoint, const Point2D* endPoint) {
    if (!startPoint || !endPoint) return 0.0;
    return CalDistance(startPoint->X, startPoint->Y, endPoint->X, endPoint->Y);
}

double SurveyBaseAlogorithm::CalDistance(double startX, double startY, double endX, double endY) {
    return std::sqrt((startX - endX) * (startX - endX) + (startY - endY) * (startY - endY));
}

double SurveyBaseAlogorithm::CalculteAzimuth(const Point2D* startPoint, const Point2D* endPoint) {
    return CalculteAzimuth(endPoint->X - startPoint->X, endPoint->Y - startPoint->Y);
}

double SurveyBaseAlogorithm::CalculteAzimuth(double deltaX, double deltaY) {
    // Keeps the division below away from a zero or tiny deltaX.
    if (std::fabs(deltaX) < 1e-10) return deltaY > 0 ? PI / 2.0 : 3.0 * PI / 2.0;
    double alpha = std::atan(deltaY / deltaX);
    // The arctangent covers only −π/2 to π/2, so the signs choose the quadrant: (−1, −1) gives π/4
    // + π = 5π/4, and (1, −1) gives −π/4 + 2π = 7π/4.
    if (deltaX < 0)
        alpha = alpha + PI;
    else if (deltaY < 0)
        alpha = alpha + TWO_PI;
    return alpha;
}

double SurveyBaseAlogorithm::CalculteAzimuth(double startX, double startY, double endX, double endY) {
    return CalculteAzimuth(endX - startX, endY - startY);
}

int SurveyBaseAlogorithm::GetMaxValueIndex(const double* data, int size) {
    // With size 0 the result is still 0 and data is not read, so the caller must check for an
    // empty array before indexing.
    int best = 0;
    for (int i = 1; i < size; ++i)
        if (data[i] > data[best]) best = i;
    return best;
}

double SurveyBaseAlogorithm::CosineTheoremCaclute(double s1, double s2, double hz1, double hz2) {
    // Convert before subtracting: packed 10.0000 minus 9.5900 would give 0.4100, although the
    // readings differ by one minute.
    double gamma = Angle::DMS2RAD(hz2) - Angle::DMS2RAD(hz1);
    if (gamma < 0) gamma = gamma + TWO_PI;
    return std::sqrt(s1 * s1 + s2 * s2 - std::cos(gamma) * 2.0 * s1 * s2);
}

double SurveyBaseAlogorithm::CounterClockWise(const Point2D* pointA, const Point2D* pointB, const Point2D* pointC) {
    // Cross product of AB and BC, zero for collinear points; A(0, 0), B(1, 0), C(1, 1) give 1.
    return (pointB->X - pointA->X) * (pointC->Y - pointB->Y) - (pointB->Y - pointA->Y) * (pointC->X - pointB->X);
}

std::unique_ptr<Point2D> SurveyBaseAlogorithm::Polarpositioning(const Point2D* startP, const Point2D* endP,
                                                                double dblS, double dblA) {
    double alpha = CalculteAzimuth(startP, endP) + dblA;
    // A sum still outside one turn does no harm, as cosine and sine are periodic.
    if (alpha > TWO_PI) alpha = alpha - TWO_PI;
    auto point = std::make_unique<Point2D>();
    point->X = startP->X + dblS * std::cos(alpha);
    point->Y = startP->Y + dblS * std::sin(alpha);
    return point;
}

double SurveyBaseAlogorithm::GetDeltaAnzimuth(double dir1, double dir2) {
    double d = dir2 - dir1;
    if (d < 0) d = d + TWO_PI;
    return d;
}

double SurveyBaseAlogorithm::GetDblA(double dir1, double dir2) {
    double d = dir2 - dir1;
    if (d < 0) d = d + TWO_PI;
    // Takes the shorter way round: 0.1 and 6.2 differ by 6.1, which becomes about 0.183. Both
    // directions must lie within one turn of each other.
    if (d > PI) d = TWO_PI - d;
    return d;
}

bool SurveyBaseAlogorithm::FoundDir(const SurveyStationDataInfo* staData, std::string endPoint, double& dir) {
    if (!staData) return false;
    for (const auto& d : staData->DirValues)
        if (d->TargetName == endPoint) {
            dir = d->DirValue;
            return true;
        }
    return false;
}

// Same search as FoundDir, over the side list; a null station counts as not found.
bool SurveyBaseAlogorithm::FoundSid(const SurveyStationDataInfo* staData, std::string endPoint, double& dblS) {
    if (!staData) return false;
    for (const auto& s : staData->SideValus)
        if (s->TargetName == endPoint) {
            dblS = s->SideValue;
            return true;
        }
    return false;
}

}  // namespace Quenor_Engine

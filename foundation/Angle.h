// Angle units: radians inside every computation, packed sexagesimal ddd.mmss for observed directions
// and reported angles, arc seconds for direction errors and corrections.
#pragma once

namespace Quenor_Engine {

/// Seconds of arc per radian, ρ″ = 648000/π at double precision.
constexpr double RHO_SECONDS = 206264.80624709636;
/// π at double precision (azimuths, ρ″).
constexpr double PI = 3.141592653589793;
/// 2π at double precision.
constexpr double TWO_PI = 6.283185307179586;
/// π truncated to twelve decimals, as RADToDegree uses it (RADToDegree(π) = 180.00000000004545).
constexpr double PI_12 = 3.141592653589;

/// Stateless angle conversions.
class Angle {
public:
    /// Radians -> decimal degrees, rad × 180 / 3.141592653589 (π truncated to 12 decimals).
    static double RADToDegree(double rad);
    /// Packed ddd.mmss -> radians. Sign-symmetric; 1e-7 is added to the packed value × 10000 so that
    /// readings stored just below a whole second, minute or degree read as intended
    /// (DMS2RAD(30.3) corresponds to 109800.0000001″).
    static double DMS2RAD(double dmsValue);
    /// True when dmsValue is a circle reading in packed ddd.mmss form: finite, 0 ≤ degrees < 360, minutes
    /// and seconds below 60, each decoded as DMS2RAD decodes it (so 45.5960, read as 45°59′60″, and
    /// 45.7500, 45°75′, are not; 359.5959999 is). Negative values are not readings.
    static bool IsValidDMS(double dmsValue);
    /// Radians -> packed ddd.mmss. Seconds are not rounded: 59.99…″ is never carried into the minutes.
    static double RAD2DMS(double X);
    /// Radians -> arc seconds (× ρ″).
    static double RAD2SEC(double X);
    /// Arc seconds -> radians (÷ ρ″).
    static double SEC2RAD(double X);
};

}  // namespace Quenor_Engine

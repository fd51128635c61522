/*
 * Converts angles between radians, decimal degrees, arc seconds and packed ddd.mmss. DMS2RAD and
 * IsValidDMS split a packed value by identical steps, which must be changed together or a reading
 * could be validated as one angle and converted as another.
 */
#include "foundation/Angle.h"

#include <cmath>

namespace Quenor_Engine {

double Angle::RADToDegree(double rad) { return rad * 180.0 / PI_12; }

double Angle::DMS2RAD(double dmsValue) {
    // The sign is set aside so that truncation works on a magnitude.
    const double sign = dmsValue < 0 ? -1.0 : 1.0;
    // dddmmss.sss…; the ten-millionth of a second lifts readings stored just below a whole unit.
    double v = std::fabs(dmsValue) * 10000.0 + 1e-7;
    // For 30.3, v is 303000.0000001, giving d = 30, then m = 30 and 0.0000001 seconds.
    double d = std::trunc((v + 1e-5) / 10000.0);
    v = v - 10000.0 * d;
    // The 1e-5 lift can push d one too high; the negative remainder reveals it and the degree is
    // given back.
    if (v < 0) {
        d = d - 1;
        v = v + 10000.0;
    }
    double m = std::trunc((v + 1e-5) / 100.0);
    v = v - 100.0 * m;
    if (v < 0) {
        m = m - 1;
        v = v + 100.0;
    }
    return sign * (3600.0 * d + 60.0 * m + v) / RHO_SECONDS;
}

bool Angle::IsValidDMS(double dmsValue) {
    if (!std::isfinite(dmsValue) || dmsValue < 0) return false;
    // The decoding of DMS2RAD, step for step.
    double v = dmsValue * 10000.0 + 1e-7;
    double d = std::trunc((v + 1e-5) / 10000.0);
    v = v - 10000.0 * d;
    if (v < 0) {
        d = d - 1;
        v = v + 10000.0;
    }
    double m = std::trunc((v + 1e-5) / 100.0);
    v = v - 100.0 * m;
    if (v < 0) {
        m = m - 1;
        v = v + 100.0;
    }
    return d < 360.0 && m < 60.0 && v < 60.0;
}

double Angle::RAD2DMS(double X) {
    double s = X * RHO_SECONDS;
    const double sign = s < 0 ? -1.0 : 1.0;
    s = std::fabs(s);
    double d = std::trunc(s / 3600.0 + 1e-7);
    s = s - 3600.0 * d;
    // With s = 107999.9999 the tolerance yields d = 30 and s = -0.0001, so this restores d = 29
    // and s = 3599.9999; the minutes are corrected likewise, ending at 29°59′59.9999″.
    if (s < 0) {
        d = d - 1;
        s = s + 3600.0;
    }
    double m = std::trunc(s / 60.0 + 0.0001);
    s = s - 60.0 * m;
    if (s < 0) {
        m = m - 1;
        s = s + 60.0;
    }
    return sign * (d + m / 100.0 + s / 10000.0);
}

double Angle::RAD2SEC(double X) { return X * RHO_SECONDS; }

double Angle::SEC2RAD(double X) { return X / RHO_SECONDS; }

}  // namespace Quenor_Engine

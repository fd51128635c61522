/*
 * Converts latitude and longitude to zoned grid coordinates and back, wrapping range checks, zone
 * arithmetic and the easting offset around two projection objects. The constructor fixes the
 * offset and the two inverse limits, which the const conversions then just read. Going forward,
 * the series runs first and its easting is then tested against the prefix window and shifted.
 * Going back, the prefix is tested and the offset removed before the series sees the easting.
 * Convergence and scale are a second step, evaluated at the latitude and longitude of an accepted
 * point.
 */
#include "transform/ZonedProjection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Quenor_Engine {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
/// Room allowed over the longitude limit in the inverse's result check (degrees): the forward and inverse
/// series are not exact inverses of each other (5e-8° apart at 6° for the Gauss series), and a point of
/// the forward range must come back.
constexpr double kLimitRoom = 1e-6;

// Returning false lets a check end in one statement, and the assignment also wipes finite values a
// series has already written to the outputs.
inline bool Refuse(double& a, double& b) {
    a = b = kNaN;
    return false;
}

/// Longitude difference brought into [−180°, 180°].
inline double Wrapped(double d) { return std::fabs(d) <= 180.0 ? d : std::remainder(d, 360.0); }

}  // namespace

double GaussZones::CenterMeridianOf(int width, int zone) {
    if (!ValidWidth(width) || zone < 1 || zone > ZoneCount(width)) return kNaN;
    const double cm = width == 6 ? 6.0 * zone - 3.0 : 3.0 * zone;
    // Zone 60 of the 3° width gives exactly 180 and keeps it; zone 61 gives 183 and becomes −177.
    return cm > 180.0 ? cm - 360.0 : cm;
}

int GaussZones::ZoneOf(int width, double lng) {
    if (!ValidWidth(width) || !std::isfinite(lng)) return 0;
    double east = std::fmod(lng, 360.0);  // (−360, 360)
    if (east < 0.0) east += 360.0;        // [0, 360]
    // A tiny negative remainder such as −1e-20 plus 360 rounds to exactly 360, which would count
    // as 6° zone 61; as 0 it falls in zone 1.
    if (east >= 360.0) east = 0.0;
    // 6°: zone N holds [6(N − 1), 6N); 3°: zone N holds [3N − 1.5, 3N + 1.5), zone 120 also [358.5, 360) ∪ [0, 1.5).
    int zone = width == 6 ? static_cast<int>(std::floor(east / 6.0)) + 1
                          : static_cast<int>(std::floor((east + 1.5) / 3.0));
    // Reached by the 3° width below 1.5°: 1° gives floor(2.5 / 3) = 0, which becomes zone 120.
    if (zone < 1) zone += ZoneCount(width);
    if (zone > ZoneCount(width)) zone -= ZoneCount(width);
    return zone;
}

ZonedProjection::ZonedProjection(EllipsoidType type, double centerMeridian, ProjectionSeries series,
                                 double falseEasting, int zone, bool zonePrefix)
    : Series(series), CenterMeridian(centerMeridian), FalseEasting(falseEasting), Zone(zone),
      ZonePrefix(zonePrefix && zone > 0), m_gauss(type, centerMeridian), m_kruger(type, centerMeridian) {
    // Tests the member, not the argument, because the member is already false for zone 0. With 500
    // 000 m and zone 39 the offset is 39 500 000.
    m_offset = falseEasting + (ZonePrefix ? GaussZones::PREFIX_UNIT * zone : 0.0);
    if (series == ProjectionSeries::Kruger) {
        m_northingLimit = m_kruger.Quadrant();
        m_eastingLimit = m_kruger.EastingLimit();
    } else {
        m_northingLimit = m_gauss.CalCenterMeridian(m_gauss.Pi / 2.0);
        // The limiting easting comes from the same forward series at latitude 0, where meridians
        // lie farthest apart, so it matches the figures the conversions produce.
        double x = 0.0, y = 0.0;
        m_gauss.BLToXY(0.0, centerMeridian + GAUSS_LONGITUDE_LIMIT, x, y);
        m_eastingLimit = y;
    }
}

double ZonedProjection::LongitudeLimit() const {
    return Series == ProjectionSeries::Kruger ? KrugerProjection::MAX_LONGITUDE_OFFSET : GAUSS_LONGITUDE_LIMIT;
}

bool ZonedProjection::GaussForward(double lat, double lng, double& x, double& y) const {
    const double d = lng - CenterMeridian;
    const double wrapped = Wrapped(d);
    // The comparisons are negated so that NaN fails them; an infinite longitude also ends here,
    // since its remainder is NaN. Across the 180° line, longitude 179 with central meridian −177
    // differs by 356, wraps to −4 and reaches the series as −181.
    if (!(std::fabs(lat) <= 90.0) || !(std::fabs(wrapped) <= GAUSS_LONGITUDE_LIMIT)) return Refuse(x, y);
    // The longitude as given whenever no turn of 360° is needed, so that the figures are the stated ones.
    m_gauss.BLToXY(lat, wrapped == d ? lng : CenterMeridian + wrapped, x, y);
    if (!std::isfinite(x) || !std::isfinite(y)) return Refuse(x, y);
    return true;
}

bool ZonedProjection::GaussInverse(double x, double y, double& lat, double& lng) const {
    if (!(std::fabs(x) <= m_northingLimit) || !(std::fabs(y) <= m_eastingLimit)) return Refuse(lat, lng);
    m_gauss.XYToBL(x, y, lat, lng);
    // The easting limit alone is not enough: towards the poles the same easting spans more
    // degrees, about twice as many at latitude 60° as on the equator.
    if (!(std::fabs(lat) <= 90.0) || !(std::fabs(lng - CenterMeridian) <= GAUSS_LONGITUDE_LIMIT + kLimitRoom))
        return Refuse(lat, lng);
    return true;
}

bool ZonedProjection::BLToXY(double lat, double lng, double& x, double& y) const {
    const bool ok = Series == ProjectionSeries::Kruger ? m_kruger.BLToXY(lat, lng, x, y) : GaussForward(lat, lng, x, y);
    if (!ok) return false;
    if (ZonePrefix) {
        const double e = y + FalseEasting;
        // Tested before the prefix is added, since an easting outside the window would change the
        // millions: zone 39 with 500 000 m and y = −600 000 would be written 38 900 000 and read
        // as zone 38.
        if (!(e >= 0.0 && e < GaussZones::PREFIX_UNIT)) return Refuse(x, y);
    }
    if (m_offset != 0.0) y += m_offset;  // no addition of 0: an easting of −0 stays −0 as the stated class gives it
    return true;
}

bool ZonedProjection::BLToXY(double lat, double lng, double& x, double& y, double& gamma, double& k) const {
    if (!BLToXY(lat, lng, x, y)) {
        gamma = k = kNaN;
        return false;
    }
    // kx and ky are discarded, so x and y keep the figures of the chosen series.
    double kx, ky;
    m_kruger.BLToXY(lat, lng, kx, ky, gamma, k);
    return true;
}

bool ZonedProjection::XYToBL(double x, double y, double& lat, double& lng) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return Refuse(lat, lng);
    // An easting of 39 500 000 gives floor(39.5) = 39 and passes for zone 39 alone.
    if (ZonePrefix && std::floor(y / GaussZones::PREFIX_UNIT) != static_cast<double>(Zone)) return Refuse(lat, lng);
    const double plain = m_offset != 0.0 ? y - m_offset : y;
    return Series == ProjectionSeries::Kruger ? m_kruger.XYToBL(x, plain, lat, lng) : GaussInverse(x, plain, lat, lng);
}

bool ZonedProjection::XYToBL(double x, double y, double& lat, double& lng, double& gamma, double& k) const {
    if (!XYToBL(x, y, lat, lng)) {
        gamma = k = kNaN;
        return false;
    }
    double kx, ky;
    m_kruger.BLToXY(lat, lng, kx, ky, gamma, k);
    return true;
}

std::size_t ZonedProjection::BLToXYArray(const double* lat, const double* lng, double* x, double* y,
                                         std::size_t n) const {
    std::size_t refused = 0;
    // A refused point adds 1 and the loop goes on, so later points are still converted.
    for (std::size_t i = 0; i < n; ++i) refused += !BLToXY(lat[i], lng[i], x[i], y[i]);
    return refused;
}

std::size_t ZonedProjection::XYToBLArray(const double* x, const double* y, double* lat, double* lng,
                                         std::size_t n) const {
    if (Series == ProjectionSeries::Kruger) {
        std::size_t refused = 0;
        for (std::size_t i = 0; i < n; ++i) refused += !XYToBL(x[i], y[i], lat[i], lng[i]);
        return refused;
    }
    // The Gauss series in blocks: the points in range go to the stated inverse's array form (two points in
    // lockstep, the same doubles as one by one), then each result is checked as XYToBL checks it.
    constexpr std::size_t kBlock = 256;
    double bx[kBlock], by[kBlock], bl[kBlock], bg[kBlock];
    std::size_t idx[kBlock];
    std::size_t refused = 0;
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t end = std::min(n, start + kBlock);
        std::size_t m = 0;
        for (std::size_t i = start; i < end; ++i) {
            const double xi = x[i], yi = y[i];
            // These tests repeat those of XYToBL and GaussInverse and must change together with
            // them, or arrays and single points would disagree.
            const bool prefixOk = !ZonePrefix || std::floor(yi / GaussZones::PREFIX_UNIT) == static_cast<double>(Zone);
            const double plain = m_offset != 0.0 ? yi - m_offset : yi;
            if (std::isfinite(xi) && std::isfinite(yi) && prefixOk && std::fabs(xi) <= m_northingLimit &&
                std::fabs(plain) <= m_eastingLimit) {
                bx[m] = xi;
                by[m] = plain;
                // Accepted points are packed without gaps and idx keeps their origin: if point 1
                // of 0, 1, 2 is refused, idx holds 0, 2 and the results return to those places.
                idx[m++] = i;
            } else {
                lat[i] = lng[i] = kNaN;
                ++refused;
            }
        }
        m_gauss.XYToBLArray(bx, by, bl, bg, m);
        for (std::size_t j = 0; j < m; ++j) {
            const std::size_t i = idx[j];
            if (std::fabs(bl[j]) <= 90.0 && std::fabs(bg[j] - CenterMeridian) <= GAUSS_LONGITUDE_LIMIT + kLimitRoom) {
                lat[i] = bl[j];
                lng[i] = bg[j];
            } else {
                // No point is counted twice, because those refused in the first pass never enter
                // idx.
                lat[i] = lng[i] = kNaN;
                ++refused;
            }
        }
    }
    return refused;
}

}  // namespace Quenor_Engine

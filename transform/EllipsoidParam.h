// The reference ellipsoids the library knows, and the parameters of one ellipsoid.
#pragma once

#include <cstdint>

namespace Quenor_Engine {

/// The known reference ellipsoids. Any other value stands for CGCS2000.
enum class EllipsoidType : std::int32_t {
    WGS84 = 0,     ///< WGS 84
    BEIJIN54 = 1,  ///< Beijing 1954 (Krassovsky)
    XIAN80 = 2,    ///< Xi'an 1980 (IAG 1975)
    CGCS2000 = 3,  ///< China Geodetic Coordinate System 2000
};

/// Parameters of one ellipsoid; a plain value.
class EllipsoidParam {
public:
    /// All members 0.
    EllipsoidParam() = default;
    /// The constants of `type`; a value outside 0…3 gives those of CGCS2000.
    explicit EllipsoidParam(EllipsoidType type);
    /// Given semi-major axis and semi-minor axis (metres) and flattening.
    EllipsoidParam(double longAxis, double shortAxis, double alfa);

    /// Semi-major axis a, metres.
    double LongAxis = 0.0;
    /// Semi-minor axis b, metres.
    double ShortAxis = 0.0;
    /// Flattening f (not used by the projection, which works from the two axes).
    double Alfa = 0.0;
};

}  // namespace Quenor_Engine

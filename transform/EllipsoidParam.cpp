/*
 * Fills an ellipsoid's two axes and flattening, from constants chosen by type or from the caller's
 * values.
 */
#include "transform/EllipsoidParam.h"

namespace Quenor_Engine {

EllipsoidParam::EllipsoidParam(EllipsoidType type) {
    switch (type) {
        case EllipsoidType::WGS84:
            LongAxis = 6378137.0;
            ShortAxis = 6356752.31424518;
            Alfa = 0.00335281066474748;
            break;
        case EllipsoidType::BEIJIN54:
            LongAxis = 6378245.0;
            ShortAxis = 6356863.018773;
            Alfa = 0.00335232986926658;
            break;
        case EllipsoidType::XIAN80:
            LongAxis = 6378140.0;
            ShortAxis = 6356755.2881575;
            // Derived from the axes above: 21384.7118425 / 6378140, about 0.0033528132.
            Alfa = (6378140.0 - 6356755.2881575) / 6378140.0;
            break;
        case EllipsoidType::CGCS2000:
        // Without this label an unlisted value would leave both axes 0, and Series::Of would
        // compute 0/0.
        default:
            LongAxis = 6378137.0;
            ShortAxis = 6356752.31414036;
            Alfa = 0.00335281068118232;
            break;
    }
}

// Nothing ties alfa to the axes here; consistency is the caller's job.
EllipsoidParam::EllipsoidParam(double longAxis, double shortAxis, double alfa)
    : LongAxis(longAxis), ShortAxis(shortAxis), Alfa(alfa) {}

}  // namespace Quenor_Engine

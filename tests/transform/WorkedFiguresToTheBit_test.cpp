// Key results of the worked projection and transformation examples, pinned to the bit as hexfloat
// literals (produced once with the operations in the stated order, no fused multiply-adds): every
// build must give these bits. Each is also held against a value known independently: the rounded
// figures of the projection's worked example, and for the transformations the exact parameters from
// which the common points were made.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "transform/CoordFourParamTransfer.h"
#include "transform/CoordThreeParamTransfer.h"
#include "transform/GeoGaussProjection.h"

namespace {

using namespace Quenor_Engine;

struct Figure {
    const char* what;
    double got, bits, known, tolerance;
};

void Expect(const std::vector<Figure>& figures) {
    for (const Figure& f : figures) {
        EXPECT_EQ(f.got, f.bits) << f.what << ": " << std::hexfloat << f.got << " instead of " << f.bits;
        EXPECT_NEAR(f.bits, f.known, f.tolerance) << f.what;
    }
}

TEST(WorkedFiguresToTheBit, GaussProjectionCgcs2000) {
    // Central meridian 114°: (30°, 117°) gives x ≈ 3323905.466 m, y ≈ 289525.463 m and back; on the
    // central meridian latitude 30° gives the meridian arc 3320113.398 m.
    const GeoGaussProjection g(EllipsoidType::CGCS2000, 114.0);
    double x, y, lat, lng;
    g.BLToXY(30.0, 117.0, x, y);
    g.XYToBL(x, y, lat, lng);
    double arc, zero;
    GeoGaussProjection(EllipsoidType::CGCS2000, 117.0).BLToXY(30.0, 117.0, arc, zero);
    Expect({
        {"x (m)", x, 0x1.95c00bbb44714p+21, 3323905.466, 5e-4},
        {"y (m)", y, 0x1.1abd5da96d82bp+18, 289525.463, 5e-4},
        {"latitude back (deg)", lat, 0x1.e000000009af5p+4, 30.0, 1e-9},
        {"longitude back (deg)", lng, 0x1.d400000007a3dp+6, 117.0, 1e-9},
        {"meridian arc (m)", arc, 0x1.95498b2ec95f2p+21, 3320113.398, 5e-4},
        {"y on the central meridian", zero, 0.0, 0.0, 0.0},
    });
}

TEST(WorkedFiguresToTheBit, TwoCommonPointsRotatedAndShifted) {
    // New = old rotated by 30° (X = x·cos α + y·sin α + 100, Y = y·cos α − x·sin α + 200), the new
    // coordinates written to 1e-10 m from a 40-digit computation. Both transformations reproduce α = π/6
    // and the translations; Q(1200, 2500) maps to (2389.2304845413264, 1765.0635094610966) exactly.
    const std::vector<Point2D> olds{{"P1", 1000.0, 2000.0}, {"P2", 1500.0, 2600.0}};
    const std::vector<Point2D> news{{"P1", 1966.0254037844, 1432.0508075689},
                                    {"P2", 2699.0381056767, 1701.6660498395}};
    const double pi6 = 3.141592653589793 / 6.0;
    CoordFourParamTransfer four(olds, news);
    CoordThreeParamTransfer three(olds, news);
    const auto q4 = four.TransferCoord(Point2D{"Q", 1200.0, 2500.0});
    const auto q3 = three.TransferCoord(Point2D{"Q", 1200.0, 2500.0});
    Expect({
        {"four DeltX", four.DeltX, 0x1.8ffffffffac2p+6, 100.0, 1e-9},
        {"four DeltY", four.DeltY, 0x1.900000000141p+7, 200.0, 1e-9},
        {"four Alfa", four.Alfa, 0x1.0c152382d7753p-1, pi6, 1e-12},
        {"four Scale", four.Scale, 0x1.37p-44, 0.0, 1e-12},
        {"four Q.X", q4->X, 0x1.2aa760211deb3p+11, 2389.2304845413264, 1e-9},
        {"four Q.Y", q4->Y, 0x1.b9441089fc98fp+10, 1765.0635094610966, 1e-9},
        {"three DeltX", three.DeltX, 0x1.8ffffffffd67dp+6, 100.0, 1e-9},
        {"three DeltY", three.DeltY, 0x1.9000000002108p+7, 200.0, 1e-9},
        {"three Alfa", three.Alfa, 0x1.0c152382d7754p-1, pi6, 1e-12},
        {"three Q.X", q3->X, 0x1.2aa760211debfp+11, 2389.2304845413264, 1e-9},
        {"three Q.Y", q3->Y, 0x1.b9441089fc962p+10, 1765.0635094610966, 1e-9},
    });
}

}  // namespace

// The Gauss projection against an independent transverse Mercator: PROJ 9.1.1 (Debian package proj-bin
// 9.1.1-1+b1), whose tmerc uses the exact Poder/Engsager algorithm (accurate to a few nanometres within
// the zone), run once on the axes the library uses for each ellipsoid. The table below is its output,
// committed; the test does not need PROJ.
//
// Command (per ellipsoid; a, b and the central meridian from the list at the end; input lines
// "longitude latitude" for latitudes 0.5 18.25 30 36.123456 45 53.5 60 and longitudes cm + 0, 0.75, −1.5,
// 2.123456, 3 degrees):
//
//   proj -f "%.6f" +proj=tmerc +lon_0=$cm +k=1 +x_0=0 +y_0=0 +a=$a +b=$b in.txt
//
//   WGS84     a 6378137.0  b 6356752.31424518  cm 117
//   BEIJIN54  a 6378245.0  b 6356863.018773    cm 111
//   XIAN80    a 6378140.0  b 6356755.2881575   cm 105
//   CGCS2000  a 6378137.0  b 6356752.31414036  cm 120
//
// k = 1 and no false easting or northing are the library's convention; PROJ prints easting, northing,
// rounded to 1 µm. The library's series (forward to l⁶, inverse to u⁸) are held to the accuracy its
// header states: within 3° of the central meridian and up to 60° of latitude, x and y to 0.2 mm, and
// the inverse to 1e-9° in latitude and longitude. (Measured here: 0.066 mm in x, 0.099 mm in y,
// 6.5e-10° in latitude, 3.9e-11° in longitude.)
#include <gtest/gtest.h>

#include <cmath>

#include "transform/GeoGaussProjection.h"

namespace {

using Quenor_Engine::EllipsoidType;
using Quenor_Engine::GeoGaussProjection;

// One table row: a single point given both as geographic and as plane coordinates, plus what is
// needed to build the projection joining them. Rows are brace-initialised by position and the last
// five members are all double, so reordering members or swapping two values still compiles and
// merely shifts the numbers. Both tests walk the same rows, one reading lat and lng as input and x
// and y as the expected answer, the other the reverse, so a changed row affects both.
struct Reference {
    // Selects the axes, which must be those PROJ was run with for that row. The choice shows
    // clearly in the northing: at 60° on the central meridian BEIJIN54 gives 6654189.092 m and
    // WGS84 6654072.819 m, 116 m apart, while CGCS2000 lies only 0.124 mm from WGS84, less than
    // the forward tolerance.
    EllipsoidType type;
    // Constant within each ellipsoid's 35 rows (seven latitudes by five longitudes), so the type
    // printed in a failure message also identifies the meridian.
    double centralMeridian;  // degrees
    // Latitude comes first here, the opposite of the "longitude latitude" order fed to PROJ. The
    // longitude is absolute, not an offset: with central meridian 117, the value 115.5 means 1.5°
    // west. New rows should stay within 3° of the meridian and 60° of latitude, the range for
    // which the tolerances are stated.
    double lat, lng;         // degrees
    // y carries the side of the meridian in its sign, while x grows on both sides, roughly with
    // the square of the offset. For WGS84 at 30° the northing rises above its central value
    // 3320113.398 by 236.82 m at 0.75°, 947.44 m at −1.5° and 3792.07 m at 3°. With y = 0, x is
    // the plain meridian arc from the equator.
    double x, y;             // metres: northing, easting (PROJ's second and first column)
};

// clang-format off
const Reference kProj[] = {
    {EllipsoidType::WGS84, 117, 0.5, 117, 55287.152003, 0.000000},
    {EllipsoidType::WGS84, 117, 0.5, 117.75, 55291.920681, 83488.860350},
    {EllipsoidType::WGS84, 117, 0.5, 115.5, 55306.230848, -166992.123217},
    {EllipsoidType::WGS84, 117, 0.5, 119.123456, 55325.397664, 236427.586821},
    {EllipsoidType::WGS84, 117, 0.5, 120, 55363.533629, 334099.541550},
    {EllipsoidType::WGS84, 117, 18.25, 117, 2018652.389983, 0.000000},
    {EllipsoidType::WGS84, 117, 18.25, 117.75, 2018814.970682, 79317.891529},
    {EllipsoidType::WGS84, 117, 18.25, 115.5, 2019302.837083, -158646.783928},
    {EllipsoidType::WGS84, 117, 18.25, 119.123456, 2019956.238490, 224607.162030},
    {EllipsoidType::WGS84, 117, 18.25, 120, 2021256.168977, 317381.610071},
    {EllipsoidType::WGS84, 117, 30, 117, 3320113.397940, 0.000000},
    {EllipsoidType::WGS84, 117, 30, 117.75, 3320350.222852, 72365.751305},
    {EllipsoidType::WGS84, 117, 30, 115.5, 3321060.841022, -144737.749091},
    {EllipsoidType::WGS84, 117, 30, 119.123456, 3322012.486323, 204907.998264},
    {EllipsoidType::WGS84, 117, 30, 120, 3323905.466571, 289525.463422},
    {EllipsoidType::WGS84, 117, 36.123456, 117, 3999241.366128, 0.000000},
    {EllipsoidType::WGS84, 117, 36.123456, 117.75, 3999501.888562, 67517.804069},
    {EllipsoidType::WGS84, 117, 36.123456, 115.5, 4000283.587143, -135039.167940},
    {EllipsoidType::WGS84, 117, 36.123456, 119.123456, 4001330.359590, 191173.231398},
    {EllipsoidType::WGS84, 117, 36.123456, 120, 4003412.351470, 270106.792091},
    {EllipsoidType::WGS84, 117, 45, 117, 4984944.377978, 0.000000},
    {EllipsoidType::WGS84, 117, 45, 117.75, 4985218.063398, 59135.129122},
    {EllipsoidType::WGS84, 117, 45, 115.5, 4986039.214161, -118270.273998},
    {EllipsoidType::WGS84, 117, 45, 119.123456, 4987138.715038, 167427.841642},
    {EllipsoidType::WGS84, 117, 45, 120, 4989325.234793, 236540.642358},
    {EllipsoidType::WGS84, 117, 53.5, 117, 5930265.860387, 0.000000},
    {EllipsoidType::WGS84, 117, 53.5, 117.75, 5930527.712339, 49768.875916},
    {EllipsoidType::WGS84, 117, 53.5, 115.5, 5931313.318910, -99535.264598},
    {EllipsoidType::WGS84, 117, 53.5, 119.123456, 5932365.133738, 140901.119925},
    {EllipsoidType::WGS84, 117, 53.5, 120, 5934456.505587, 199050.604137},
    {EllipsoidType::WGS84, 117, 60, 117, 6654072.819491, 0.000000},
    {EllipsoidType::WGS84, 117, 60, 117.75, 6654310.032152, 41849.404083},
    {EllipsoidType::WGS84, 117, 60, 115.5, 6655021.690604, -83695.224972},
    {EllipsoidType::WGS84, 117, 60, 119.123456, 6655974.439662, 118475.292446},
    {EllipsoidType::WGS84, 117, 60, 120, 6657868.631087, 167361.765831},
    {EllipsoidType::BEIJIN54, 111, 0.5, 111, 55288.141514, 0.000000},
    {EllipsoidType::BEIJIN54, 111, 0.5, 111.75, 55292.910271, 83490.274048},
    {EllipsoidType::BEIJIN54, 111, 0.5, 109.5, 55307.220681, -166994.950844},
    {EllipsoidType::BEIJIN54, 111, 0.5, 113.123456, 55326.387822, 236431.590151},
    {EllipsoidType::BEIJIN54, 111, 0.5, 114, 55364.524432, 334105.198645},
    {EllipsoidType::BEIJIN54, 111, 18.25, 111, 2018688.422959, 0.000000},
    {EllipsoidType::BEIJIN54, 111, 18.25, 111.75, 2018851.006403, 79319.230875},
    {EllipsoidType::BEIJIN54, 111, 18.25, 109.5, 2019338.881041, -158649.462794},
    {EllipsoidType::BEIJIN54, 111, 18.25, 113.123456, 2019992.293481, 224610.954665},
    {EllipsoidType::BEIJIN54, 111, 18.25, 114, 2021292.245915, 317386.969204},
    {EllipsoidType::BEIJIN54, 111, 30, 111, 3320172.406720, 0.000000},
    {EllipsoidType::BEIJIN54, 111, 30, 111.75, 3320409.235613, 72366.967978},
    {EllipsoidType::BEIJIN54, 111, 30, 109.5, 3321119.865731, -144740.182535},
    {EllipsoidType::BEIJIN54, 111, 30, 113.123456, 3322071.527030, 204911.443325},
    {EllipsoidType::BEIJIN54, 111, 30, 114, 3323964.539102, 289530.331096},
    {EllipsoidType::BEIJIN54, 111, 36.123456, 111, 3999312.238194, 0.000000},
    {EllipsoidType::BEIJIN54, 111, 36.123456, 111.75, 3999572.764996, 67518.936066},
    {EllipsoidType::BEIJIN54, 111, 36.123456, 109.5, 4000354.476683, -135041.431989},
    {EllipsoidType::BEIJIN54, 111, 36.123456, 113.123456, 4001401.266680, 191176.436574},
    {EllipsoidType::BEIJIN54, 111, 36.123456, 114, 4003483.293463, 270111.320628},
    {EllipsoidType::BEIJIN54, 111, 45, 111, 4985032.290477, 0.000000},
    {EllipsoidType::BEIJIN54, 111, 45, 111.75, 4985305.980466, 59136.116231},
    {EllipsoidType::BEIJIN54, 111, 45, 109.5, 4986127.144936, -118272.248214},
    {EllipsoidType::BEIJIN54, 111, 45, 113.123456, 4987226.664166, 167430.636413},
    {EllipsoidType::BEIJIN54, 111, 45, 114, 4989413.220417, 236544.590773},
    {EllipsoidType::BEIJIN54, 111, 53.5, 111, 5930369.909356, 0.000000},
    {EllipsoidType::BEIJIN54, 111, 53.5, 111.75, 5930631.765661, 49769.703167},
    {EllipsoidType::BEIJIN54, 111, 53.5, 109.5, 5931417.385290, -99536.919057},
    {EllipsoidType::BEIJIN54, 111, 53.5, 113.123456, 5932469.217601, 140903.461959},
    {EllipsoidType::BEIJIN54, 111, 53.5, 114, 5934560.624211, 199053.912716},
    {EllipsoidType::BEIJIN54, 111, 60, 111, 6654189.092221, 0.000000},
    {EllipsoidType::BEIJIN54, 111, 60, 111.75, 6654426.308814, 41850.097596},
    {EllipsoidType::BEIJIN54, 111, 60, 109.5, 6655137.979059, -83696.611938},
    {EllipsoidType::BEIJIN54, 111, 60, 113.123456, 6656090.743906, 118477.255774},
    {EllipsoidType::BEIJIN54, 111, 60, 114, 6657984.966720, 167364.539285},
    {EllipsoidType::XIAN80, 105, 0.5, 105, 55287.177729, 0.000000},
    {EllipsoidType::XIAN80, 105, 0.5, 105.75, 55291.946409, 83488.899619},
    {EllipsoidType::XIAN80, 105, 0.5, 103.5, 55306.256583, -166992.201763},
    {EllipsoidType::XIAN80, 105, 0.5, 107.123456, 55325.423408, 236427.698027},
    {EllipsoidType::XIAN80, 105, 0.5, 108, 55363.559391, 334099.698697},
    {EllipsoidType::XIAN80, 105, 18.25, 105, 2018653.329793, 0.000000},
    {EllipsoidType::XIAN80, 105, 18.25, 105.75, 2018815.910568, 79317.928857},
    {EllipsoidType::XIAN80, 105, 18.25, 103.5, 2019303.777198, -158646.858588},
    {EllipsoidType::XIAN80, 105, 18.25, 107.123456, 2019957.178913, 224607.267731},
    {EllipsoidType::XIAN80, 105, 18.25, 108, 2021257.110012, 317381.759432},
    {EllipsoidType::XIAN80, 105, 30, 105, 3320114.944996, 0.000000},
    {EllipsoidType::XIAN80, 105, 30, 105.75, 3320351.770019, 72365.785388},
    {EllipsoidType::XIAN80, 105, 30, 103.5, 3321062.388524, -144737.817260},
    {EllipsoidType::XIAN80, 105, 30, 107.123456, 3322014.034273, 204908.094773},
    {EllipsoidType::XIAN80, 105, 30, 108, 3323907.015413, 289525.599784},
    {EllipsoidType::XIAN80, 105, 36.123456, 105, 3999243.230715, 0.000000},
    {EllipsoidType::XIAN80, 105, 36.123456, 105.75, 3999503.753271, 67517.835885},
    {EllipsoidType::XIAN80, 105, 36.123456, 103.5, 4000285.452221, -135039.231575},
    {EllipsoidType::XIAN80, 105, 36.123456, 107.123456, 4001332.225161, 191173.321484},
    {EllipsoidType::XIAN80, 105, 36.123456, 108, 4003414.218022, 270106.919374},
    {EllipsoidType::XIAN80, 105, 45, 105, 4984946.704369, 0.000000},
    {EllipsoidType::XIAN80, 105, 45, 105.75, 4985220.389919, 59135.157011},
    {EllipsoidType::XIAN80, 105, 45, 103.5, 4986041.541069, -118270.329775},
    {EllipsoidType::XIAN80, 105, 45, 107.123456, 4987141.042464, 167427.920603},
    {EllipsoidType::XIAN80, 105, 45, 108, 4989327.563250, 236540.753914},
    {EllipsoidType::XIAN80, 105, 53.5, 105, 5930268.630740, 0.000000},
    {EllipsoidType::XIAN80, 105, 53.5, 105.75, 5930530.482815, 49768.899406},
    {EllipsoidType::XIAN80, 105, 53.5, 103.5, 5931316.089757, -99535.311577},
    {EllipsoidType::XIAN80, 105, 53.5, 107.123456, 5932367.905082, 140901.186428},
    {EllipsoidType::XIAN80, 105, 53.5, 108, 5934459.277918, 199050.698086},
    {EllipsoidType::XIAN80, 105, 60, 105, 6654075.930460, 0.000000},
    {EllipsoidType::XIAN80, 105, 60, 105.75, 6654313.143233, 41849.423846},
    {EllipsoidType::XIAN80, 105, 60, 103.5, 6655024.802021, -83695.264496},
    {EllipsoidType::XIAN80, 105, 60, 107.123456, 6655977.551530, 118475.348396},
    {EllipsoidType::XIAN80, 105, 60, 108, 6657871.743849, 167361.844867},
    {EllipsoidType::CGCS2000, 120, 0.5, 120, 55287.152002, 0.000000},
    {EllipsoidType::CGCS2000, 120, 0.5, 120.75, 55291.920679, 83488.860350},
    {EllipsoidType::CGCS2000, 120, 0.5, 118.5, 55306.230846, -166992.123217},
    {EllipsoidType::CGCS2000, 120, 0.5, 122.123456, 55325.397663, 236427.586821},
    {EllipsoidType::CGCS2000, 120, 0.5, 123, 55363.533627, 334099.541550},
    {EllipsoidType::CGCS2000, 120, 18.25, 120, 2018652.389920, 0.000000},
    {EllipsoidType::CGCS2000, 120, 18.25, 120.75, 2018814.970619, 79317.891530},
    {EllipsoidType::CGCS2000, 120, 18.25, 118.5, 2019302.837019, -158646.783928},
    {EllipsoidType::CGCS2000, 120, 18.25, 122.123456, 2019956.238427, 224607.162031},
    {EllipsoidType::CGCS2000, 120, 18.25, 123, 2021256.168914, 317381.610071},
    {EllipsoidType::CGCS2000, 120, 30, 120, 3320113.397845, 0.000000},
    {EllipsoidType::CGCS2000, 120, 30, 120.75, 3320350.222756, 72365.751305},
    {EllipsoidType::CGCS2000, 120, 30, 118.5, 3321060.840927, -144737.749091},
    {EllipsoidType::CGCS2000, 120, 30, 122.123456, 3322012.486227, 204907.998265},
    {EllipsoidType::CGCS2000, 120, 30, 123, 3323905.466476, 289525.463423},
    {EllipsoidType::CGCS2000, 120, 36.123456, 120, 3999241.366020, 0.000000},
    {EllipsoidType::CGCS2000, 120, 36.123456, 120.75, 3999501.888454, 67517.804069},
    {EllipsoidType::CGCS2000, 120, 36.123456, 118.5, 4000283.587035, -135039.167941},
    {EllipsoidType::CGCS2000, 120, 36.123456, 122.123456, 4001330.359482, 191173.231399},
    {EllipsoidType::CGCS2000, 120, 36.123456, 123, 4003412.351362, 270106.792093},
    {EllipsoidType::CGCS2000, 120, 45, 120, 4984944.377858, 0.000000},
    {EllipsoidType::CGCS2000, 120, 45, 120.75, 4985218.063279, 59135.129122},
    {EllipsoidType::CGCS2000, 120, 45, 118.5, 4986039.214042, -118270.273998},
    {EllipsoidType::CGCS2000, 120, 45, 122.123456, 4987138.714919, 167427.841643},
    {EllipsoidType::CGCS2000, 120, 45, 123, 4989325.234673, 236540.642360},
    {EllipsoidType::CGCS2000, 120, 53.5, 120, 5930265.860263, 0.000000},
    {EllipsoidType::CGCS2000, 120, 53.5, 120.75, 5930527.712215, 49768.875917},
    {EllipsoidType::CGCS2000, 120, 53.5, 118.5, 5931313.318786, -99535.264599},
    {EllipsoidType::CGCS2000, 120, 53.5, 122.123456, 5932365.133614, 140901.119926},
    {EllipsoidType::CGCS2000, 120, 53.5, 123, 5934456.505463, 199050.604140},
    {EllipsoidType::CGCS2000, 120, 60, 120, 6654072.819367, 0.000000},
    {EllipsoidType::CGCS2000, 120, 60, 120.75, 6654310.032029, 41849.404084},
    {EllipsoidType::CGCS2000, 120, 60, 118.5, 6655021.690481, -83695.224973},
    {EllipsoidType::CGCS2000, 120, 60, 122.123456, 6655974.439539, 118475.292448},
    {EllipsoidType::CGCS2000, 120, 60, 123, 6657868.630964, 167361.765833},
};
// clang-format on

/// Forward series against PROJ, metres (the table's rounding, 0.5 µm, is far below it).
constexpr double kForwardTolerance = 2e-4;
/// Inverse series applied to PROJ's plane coordinates, degrees.
constexpr double kInverseTolerance = 1e-9;

// Checks the geographic-to-plane direction by itself, so an error here cannot be hidden by a
// matching one in the inverse. The west longitude at each latitude catches a lost sign in y, and
// the 3° rows weigh most on the higher terms of the series, which grow with distance from the
// meridian.
TEST(GaussProjectionReference, ForwardAgreesWithAnExactTransverseMercator) {
    // Rows are independent and may stand in any order; a row added to the table is picked up by
    // both tests without further change.
    for (const Reference& r : kProj) {
        // A new projection for each row keeps any state from passing between rows, and const
        // requires that BLToXY can be called without modifying the object.
        const GeoGaussProjection g(r.type, r.centralMeridian);
        // Left uninitialised on purpose of the call below: BLToXY takes them as output arguments
        // and has to write both before they are compared.
        double x, y;
        // Degrees go in, with the absolute longitude; the projection takes off its own central
        // meridian. For the WGS84 row at latitude 30, longitude 120, the offset is 3° and the
        // expected result is x = 3323905.466571, y = 289525.463422.
        g.BLToXY(r.lat, r.lng, x, y);
        // The tolerance is absolute because the references run from 0 to about 6.66e6 m and a
        // relative one would be meaningless at zero. A double still resolves about 1e-9 m at the
        // largest northing, far finer than 2e-4. EXPECT rather than ASSERT lets the loop go on, so
        // one run reports every failing row, and a NaN result fails too.
        EXPECT_NEAR(x, r.x, kForwardTolerance) << static_cast<int>(r.type) << " lat " << r.lat << " lng " << r.lng;
        // The type is printed as its enumerator's integer value. Default stream precision keeps
        // six significant digits, so 119.123456 appears as 119.123 and 36.123456 as 36.1235, still
        // enough to find the row.
        EXPECT_NEAR(y, r.y, kForwardTolerance) << static_cast<int>(r.type) << " lat " << r.lat << " lng " << r.lng;
    }
}

// Feeds PROJ's plane coordinates to the inverse instead of the output of BLToXY. A round trip
// would only show that the two series undo each other; here the inverse has to recover the true
// latitude and longitude by itself.
TEST(GaussProjectionReference, InverseOfTheReferencePlaneCoordinates) {
    for (const Reference& r : kProj) {
        // Must use the row's own ellipsoid and meridian, since plane coordinates alone do not tell
        // which zone they belong to: the pair for 30° on the meridian of one zone has y = 0 just
        // as in any other.
        const GeoGaussProjection g(r.type, r.centralMeridian);
        double lat, lng;
        // The northing goes first, then the signed easting. For WGS84, x = 3321060.841022 and y =
        // −144737.749091 must come back as latitude 30 and longitude 115.5, that is 117 − 1.5,
        // with the central meridian already added.
        g.XYToBL(r.x, r.y, lat, lng);
        // A tolerance of 1e-9° of latitude is about 0.11 mm on the ground. The table's rounding of
        // at most 0.5 µm moves the latitude by some 5e-12°, so it does not use up the margin.
        EXPECT_NEAR(lat, r.lat, kInverseTolerance) << static_cast<int>(r.type) << " x " << r.x << " y " << r.y;
        // The same angle spans less ground as meridians converge: at 60° latitude 1e-9° of
        // longitude is only about 0.056 mm, so this check is strictest in metres on the northern
        // rows. In the message x is cut to six digits, 3323905.466571 reading 3.32391e+06, so use
        // y as well to identify the row.
        EXPECT_NEAR(lng, r.lng, kInverseTolerance) << static_cast<int>(r.type) << " x " << r.x << " y " << r.y;
    }
}

}  // namespace

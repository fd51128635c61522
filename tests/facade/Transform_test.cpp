/*
 * Checks the facade's plane transformations, Gauss projection and web-map conversions from the
 * host's side: numbers, ownership of points and arrays, and which error each kind of bad input
 * raises. The estimation tests share one generator of four matched points, so the expected
 * rotation, scale and shift are known before the fit. Unusable but finite point lists must give
 * the identity, whereas null points and non-finite or huge coordinates must raise. Disposed
 * objects must refuse further calls.
 */
#include "facade/Quenor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using Quenor::GeoCoordTransferConverter;
using Quenor::MCoordFourParamTransfer;
using Quenor::MCoordThreeParamTransfer;
using Quenor::MEllipsoidType;
using Quenor::MGaussProjection;
using Quenor_Adjust::MPoint2D;

namespace {

// Makes a new point object on each call, so changing or disposing one point leaves the others
// alone, unless a test puts the same reference into a list twice.
Host::Ref<MPoint2D> Pt(const char16_t* name, double x, double y) {
    auto p = std::make_shared<MPoint2D>();
    p->set_PointName(std::u16string(name));
    p->set_X(x);
    p->set_Y(y);
    return p;
}

// Four old points and their images under a rotation by alfa, a scale factor k and a shift of (50,
// -20), plus noise of at most 2 cm. The noise keeps the residuals of a fit from vanishing. All
// points carry the name "P", so old and new can be matched only by their position in the lists.
struct CommonPoints {
    std::vector<Host::Ref<MPoint2D>> olds, news;
    CommonPoints(double alfa, double k) {
        const double xy[][2] = {{1000.0, 2000.0}, {1500.0, 2600.0}, {800.0, 3100.0}, {1700.0, 1900.0}};
        const double noise[][2] = {{0.01, -0.02}, {-0.015, 0.005}, {0.0, 0.012}, {0.004, 0.0}};
        int i = 0;
        for (const auto& p : xy) {
            olds.push_back(Pt(u"P", p[0], p[1]));
            // With alfa = 0 and k = 1 the first point (1000, 2000) becomes (1050.01, 1979.98):
            // shift first, then its noise pair (0.01, -0.02).
            news.push_back(Pt(u"P", (p[0] * std::cos(alfa) + p[1] * std::sin(alfa)) * k + 50.0 + noise[i][0],
                              (p[1] * std::cos(alfa) - p[0] * std::sin(alfa)) * k - 20.0 + noise[i][1]));
            ++i;
        }
    }
};

// With zero rotation the result is the plain sum, and these small whole numbers are exact in a
// double, so exact equality is justified. Nothing was fitted, hence no residuals and a sigma of 0.
TEST(FacadeTransform, ThreeParameterFromParameters) {
    MCoordThreeParamTransfer t(10.0, 20.0, 0.0);
    auto p = t.TransferCoord(Pt(u"点1", 1.0, 2.0));
    EXPECT_EQ(p->get_X(), 11.0);
    EXPECT_EQ(p->get_Y(), 22.0);
    EXPECT_EQ(*p->get_PointName(), u"点1");
    EXPECT_TRUE(t.get_VX()->empty());
    EXPECT_EQ(t.get_Sigma(), 0.0);
}

TEST(FacadeTransform, EstimatedTransformationsOwnCopies) {
    CommonPoints cp(-10.0 * 3.141592653589793 / 180.0, 1.00002);
    MCoordThreeParamTransfer three(cp.olds, cp.news);
    MCoordFourParamTransfer four(cp.olds, cp.news);
    // The host's points may go at once: the transformations keep copies.
    for (auto& p : cp.olds) p->Dispose();
    for (auto& p : cp.news) p->Dispose();
    // The points were turned by -10°, and the angle is reported as a positive one: -10° + 360° =
    // 350°.
    EXPECT_NEAR(three.get_Alfa(), 350.0 * 3.141592653589793 / 180.0, 1e-4);
    EXPECT_NEAR(four.get_Alfa(), 350.0 * 3.141592653589793 / 180.0, 1e-4);
    // The scale is reported as the excess over 1, so the factor 1.00002 comes back as about 2e-5,
    // and 0 means no change of scale.
    EXPECT_NEAR(four.get_Scale(), 2e-5, 1e-5);
    EXPECT_GT(four.get_Sigma(), 0.0);
    EXPECT_GT(three.get_PVV(), four.get_PVV());  // the scale absorbs part of the misfit
    ASSERT_EQ(three.get_VX()->size(), 4u);
    ASSERT_EQ(four.get_VY()->size(), 4u);
    auto q = four.TransferCoord(Pt(u"Q", 1200.0, 2500.0));
    // The expected value, about 797.66, uses the generating parameters without noise; the
    // tolerance of 0.05 leaves room for what the centimetre noise does to the fit.
    EXPECT_NEAR(q->get_X(), (1200.0 * std::cos(-0.174533) + 2500.0 * std::sin(-0.174533)) * 1.00002 + 50.0, 0.05);

    // Returned residual arrays are the host's own.
    auto vx = four.get_VX();
    (*vx)[0] = 99.0;
    EXPECT_NE((*four.get_VX())[0], 99.0);
}

// Each case must construct without an error and then leave a point exactly where it was. Zero
// shift, scale and angle alone could also be a genuine result; the empty residual arrays mark the
// fallback.
TEST(FacadeTransform, UnusableArraysGiveTheIdentity) {
    CommonPoints cp(0.3, 1.0);
    auto three = cp.olds;
    three.pop_back();
    struct Case {
        const char* why;
        Host::Array<Host::Ref<MPoint2D>> olds, news;
    } cases[] = {
        {"lengths 3 and 4", three, cp.news},
        {"null old array", std::nullopt, cp.news},
        {"null new array", cp.olds, std::nullopt},
        {"one point", std::vector{cp.olds[0]}, std::vector{cp.news[0]}},
        {"all old points at one place", std::vector{cp.olds[0], cp.olds[0], cp.olds[0]},
         std::vector{cp.news[0], cp.news[1], cp.news[2]}},
    };
    for (const auto& c : cases) {
        MCoordFourParamTransfer four(c.olds, c.news);
        EXPECT_EQ(four.get_DeltX(), 0.0) << c.why;
        EXPECT_EQ(four.get_DeltY(), 0.0) << c.why;
        EXPECT_EQ(four.get_Scale(), 0.0) << c.why;
        EXPECT_EQ(four.get_Alfa(), 0.0) << c.why;
        EXPECT_TRUE(four.get_VX()->empty() && four.get_VY()->empty()) << c.why;
        auto p = four.TransferCoord(Pt(u"Z", 123.25, -456.5));
        EXPECT_EQ(p->get_X(), 123.25) << c.why;
        EXPECT_EQ(p->get_Y(), -456.5) << c.why;
        MCoordThreeParamTransfer rigid(c.olds, c.news);
        EXPECT_EQ(rigid.get_Alfa(), 0.0) << c.why;
        EXPECT_EQ(rigid.TransferCoord(Pt(u"Z", 123.25, -456.5))->get_Y(), -456.5) << c.why;
    }
    // A null element raises, although a null array does not. Both lists have two entries here, so
    // unequal lengths cannot be what decides.
    std::vector<Host::Ref<MPoint2D>> withNull{cp.olds[0], nullptr};
    EXPECT_THROW(MCoordFourParamTransfer(withNull, std::vector{cp.news[0], cp.news[1]}), Host::NullReferenceError);
    MCoordFourParamTransfer four(cp.olds, cp.news);
    EXPECT_THROW(four.TransferCoord(nullptr), Host::NullReferenceError);
}

TEST(FacadeTransform, GaussProjection) {
    MGaussProjection p(MEllipsoidType::MCGCS2000, 114.0);
    double x = 0, y = 0, lat = 0, lng = 0;
    // Angles go in as degrees. The y result is the distance from the central meridian 114°, about
    // 289.5 km for 3° east, with no false easting added.
    p.BLToXY(30.0, 117.0, x, y);
    EXPECT_NEAR(x, 3323905.466, 5e-4);
    EXPECT_NEAR(y, 289525.463, 5e-4);
    p.XYToBL(x, y, lat, lng);
    EXPECT_NEAR(lat, 30.0, 1e-9);
    EXPECT_NEAR(lng, 117.0, 1e-9);
    // The numeric values are pinned because a host may pass the ellipsoid as a plain number;
    // reordering the enumerators would silently select another one.
    EXPECT_EQ(static_cast<int>(MEllipsoidType::MWGS84), 0);
    EXPECT_EQ(static_cast<int>(MEllipsoidType::MBEIJIN54), 1);
    EXPECT_EQ(static_cast<int>(MEllipsoidType::MXIAN80), 2);
    EXPECT_EQ(static_cast<int>(MEllipsoidType::MCGCS2000), 3);
    double x7, y7;
    // A number outside the enumeration raises nothing and gives the same x as MCGCS2000.
    MGaussProjection(static_cast<MEllipsoidType>(7), 114.0).BLToXY(30.0, 117.0, x7, y7);
    EXPECT_EQ(x7, x);
}

TEST(FacadeTransform, GaussInverseOnRawArraysEqualsThePerPointCall) {
    // Odd and even counts, points beyond the poles and not-a-number among them; n = 0 touches nothing.
    MGaussProjection p(MEllipsoidType::MXIAN80, 111.0);
    std::vector<double> x, y;
    // x runs from -1.2e7 to 1.2e7 m and y from -4e5 to 4e5 m. A pole lies about 1e7 m from the
    // equator, so both ends of the x range are beyond one.
    for (int i = 0; i < 101; ++i) {
        x.push_back(-1.2e7 + 2.4e5 * i);
        y.push_back(-4e5 + 8e3 * i);
    }
    x[7] = std::numeric_limits<double>::quiet_NaN();
    y[9] = std::numeric_limits<double>::infinity();
    x[11] = 3e7;
    for (std::size_t n : {std::size_t{101}, std::size_t{100}, std::size_t{1}}) {
        std::vector<double> lat(n, -1.0), lng(n, -1.0);
        p.XYToBLArray(x.data(), y.data(), lat.data(), lng.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            double a, b;
            p.XYToBL(x[i], y[i], a, b);
            // The bytes are compared, so the array call must match to the last bit, including the
            // sign of zero. NaN is accepted on both sides separately, since its bit pattern may
            // differ.
            EXPECT_TRUE((std::isnan(a) && std::isnan(lat[i])) || std::memcmp(&a, &lat[i], sizeof a) == 0) << i;
            EXPECT_TRUE((std::isnan(b) && std::isnan(lng[i])) || std::memcmp(&b, &lng[i], sizeof b) == 0) << i;
        }
    }
    double untouched = 5.0;
    p.XYToBLArray(nullptr, nullptr, &untouched, &untouched, 0);
    EXPECT_EQ(untouched, 5.0);
}

TEST(FacadeTransform, WebMapConversions) {
    GeoCoordTransferConverter c;
    double gLat, gLng, wLat, wLng, eLat, eLng, bLat, bLng, hLat, hLng;
    EXPECT_TRUE(c.WGSToGCJ(39.9, 116.4, gLat, gLng));
    EXPECT_TRUE(c.GCJToWGS(gLat, gLng, wLat, wLng));
    EXPECT_TRUE(c.GCJToWGSExact(gLat, gLng, eLat, eLng));
    EXPECT_TRUE(c.GCJToBaidu(gLat, gLng, bLat, bLng));
    EXPECT_TRUE(c.BaiduToGCJ(bLat, bLng, hLat, hLng));
    EXPECT_NEAR(gLat, 39.9014035, 5e-8);
    EXPECT_NEAR(gLng, 116.4062428, 5e-8);
    // The inverses move the point back, opposite to WGSToGCJ.
    EXPECT_LT(wLat, gLat);
    EXPECT_LT(wLng, gLng);
    EXPECT_LT(eLat, gLat);
    EXPECT_LT(eLng, gLng);
    // The exact inverse must return to the starting point within 1e-8°, while the plain inverse is
    // held only to the right direction.
    EXPECT_NEAR(eLat, 39.9, 1e-8);
    EXPECT_NEAR(eLng, 116.4, 1e-8);
    EXPECT_NEAR(hLat, gLat, 2e-6);
    // The same variable may serve as input and output.
    double lat = 39.9, lng = 116.4;
    // Both inputs have to be read before either output is written; otherwise the longitude would
    // be computed from the already shifted latitude.
    c.WGSToGCJ(lat, lng, lat, lng);
    EXPECT_EQ(lat, gLat);
    EXPECT_EQ(lng, gLng);
}

TEST(FacadeTransform, DisposeIsRepeatableAndFinal) {
    CommonPoints cp(0.1, 1.0);
    MCoordThreeParamTransfer three(cp.olds, cp.news);
    MCoordFourParamTransfer four(cp.olds, cp.news);
    MGaussProjection gauss(MEllipsoidType::MWGS84, 120.0);
    GeoCoordTransferConverter web;
    // Taken before the Dispose calls, so that its use afterwards shows the point does not depend
    // on the transformation.
    auto kept = four.TransferCoord(cp.olds[0]);
    three.Dispose();
    three.Dispose();
    four.Dispose();
    four.Dispose();
    gauss.Dispose();
    gauss.Dispose();
    web.Dispose();
    web.Dispose();
    EXPECT_GT(kept->get_X(), 0.0);  // returned points outlive their transformation
    double a, b;
    EXPECT_THROW(three.get_DeltX(), Host::InvalidOperationError);
    EXPECT_THROW(four.TransferCoord(cp.olds[0]), Host::InvalidOperationError);
    EXPECT_THROW(gauss.BLToXY(30, 120, a, b), Host::InvalidOperationError);
    EXPECT_THROW(web.WGSToGCJ(30, 120, a, b), Host::InvalidOperationError);
}

}  // namespace

namespace {

TEST(FacadeTransform, NonFiniteInputRaisesArgumentError) {
    // One NaN coordinate used to make both transformations fall back silently to the identity.
    const double nan = std::nan(""), inf = INFINITY;
    struct Case {
        const char* why;
        bool inOld;
        int index;
        double x, y;
    };
    for (const Case& c : {Case{"NaN old X", true, 0, nan, 1.0}, Case{"NaN new Y", false, 2, 1.0, nan},
                          Case{"infinite old Y", true, 3, 1.0, inf}, Case{"-infinite new X", false, 1, -inf, 1.0}}) {
        CommonPoints cp(0.2, 1.0);
        // The point is altered in place through its shared reference, so a copied list such as the
        // shorter one below still holds the same altered points.
        auto& bad = c.inOld ? cp.olds[static_cast<std::size_t>(c.index)] : cp.news[static_cast<std::size_t>(c.index)];
        bad->set_X(c.x);
        bad->set_Y(c.y);
        EXPECT_THROW(MCoordThreeParamTransfer(cp.olds, cp.news), Host::ArgumentError) << c.why;
        EXPECT_THROW(MCoordFourParamTransfer(cp.olds, cp.news), Host::ArgumentError) << c.why;
        // Checked whatever the lengths: a bad point is bad input even where it would not be paired.
        auto shorter = cp.news;
        // Four old points now face three new ones, which with finite values would give the
        // identity. The infinite old Y sits at index 3 and has no partner left, yet it must still
        // raise.
        shorter.pop_back();
        if (c.inOld) {
            EXPECT_THROW(MCoordFourParamTransfer(cp.olds, shorter), Host::ArgumentError) << c.why;
            EXPECT_THROW(MCoordThreeParamTransfer(cp.olds, std::nullopt), Host::ArgumentError) << c.why;
        }
    }
    // Coordinates beyond ±1e8 m are refused as well (near 1e14 m the estimation used to end at the
    // identity, a kilometre off); the bound itself passes.
    for (const Case& c : {Case{"old X 1e14 m", true, 0, 1e14, 1.0}, Case{"new Y -1e15 m", false, 2, 1.0, -1e15},
                          Case{"old Y a step beyond 1e8 m", true, 3, 1.0, std::nextafter(1e8, 2e8)}}) {
        // The third case lies just one double above the bound, about 1.5e-8 m, and so pins the
        // comparison itself rather than a rough magnitude.
        CommonPoints cp(0.2, 1.0);
        auto& bad = c.inOld ? cp.olds[static_cast<std::size_t>(c.index)] : cp.news[static_cast<std::size_t>(c.index)];
        bad->set_X(c.x);
        bad->set_Y(c.y);
        EXPECT_THROW(MCoordThreeParamTransfer(cp.olds, cp.news), Host::ArgumentError) << c.why;
        EXPECT_THROW(MCoordFourParamTransfer(cp.olds, cp.news), Host::ArgumentError) << c.why;
    }
    {
        CommonPoints cp(0.2, 1.0);
        cp.olds[0]->set_Y(1e8);
        EXPECT_NO_THROW(MCoordFourParamTransfer(cp.olds, cp.news));
    }
    EXPECT_THROW(MCoordThreeParamTransfer(nan, 0.0, 0.0), Host::ArgumentError);
    EXPECT_THROW(MCoordThreeParamTransfer(0.0, inf, 0.0), Host::ArgumentError);
    EXPECT_THROW(MCoordThreeParamTransfer(0.0, 0.0, nan), Host::ArgumentError);

    // Degenerate but finite common points are signalled by empty residual arrays, not by an error.
    CommonPoints cp(0.2, 1.0);
    MCoordFourParamTransfer good(cp.olds, cp.news);
    EXPECT_EQ(good.get_VX()->size(), 4u);
    // Two pairs of equal length are enough for a fit, so the coinciding old points alone cause the
    // fallback here.
    MCoordFourParamTransfer onePlace(std::vector{cp.olds[0], cp.olds[0]}, std::vector{cp.news[0], cp.news[1]});
    EXPECT_TRUE(onePlace.get_VX()->empty());
    MCoordThreeParamTransfer rigidOnePlace(std::vector{cp.olds[0], cp.olds[0]}, std::vector{cp.news[0], cp.news[1]});
    EXPECT_TRUE(rigidOnePlace.get_VX()->empty());
}

}  // namespace

// Krüger's series against the exact transverse Mercator: a table of exact values (GeographicLib's
// TransverseMercatorExact, computed once and kept here), and when GeographicLib is installed the exact
// projection itself over random points. Both series' accuracy at 1°, 3°, 6° and 9° from the central
// meridian is checked, the stated Gauss series against the bounds it is documented to meet.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "transform/GeoGaussProjection.h"
#include "transform/KrugerProjection.h"

#ifdef QUENOR_HAVE_GEOGRAPHICLIB
#include <GeographicLib/TransverseMercatorExact.hpp>
#endif

namespace {

using Quenor_Engine::EllipsoidParam;
using Quenor_Engine::EllipsoidType;
using Quenor_Engine::GeoGaussProjection;
using Quenor_Engine::KrugerProjection;

struct Exact {
    EllipsoidType type;
    double lat, dl;     // degrees; central meridian 0
    double x, y;        // northing, easting (m)
    double gamma, k;    // convergence (degrees), scale
};

// TransverseMercatorExact(a, (a − b)/a, 1) of the library's axes, printed with 17 digits.
const Exact kExact[] = {
    {EllipsoidType::WGS84, 0.0, 1.0, 0, 111325.1809637867, 0, 1.0001533548951373},
    {EllipsoidType::WGS84, 0.0, 3.0, 0, 334112.20180018037, 0, 1.0013816141533345},
    {EllipsoidType::WGS84, 0.0, 6.0, 0, 669149.34826677875, 0, 1.005545712910439},
    {EllipsoidType::WGS84, 0.0, 9.0, 0, 1006049.3192434292, 0, 1.0125507274688992},
    {EllipsoidType::WGS84, 0.5, 1.0, 55295.630128302029, 111320.96955062955, 0.0087274396223538386, 1.0001533431358649},
    {EllipsoidType::WGS84, 0.5, 3.0, 55363.533629006655, 334099.54154982464, 0.026204042387520596, 1.0013815080122546},
    {EllipsoidType::WGS84, 0.5, 6.0, 55593.742978561393, 669123.8510236718, 0.052555365833282582, 1.0055452841570942},
    {EllipsoidType::WGS84, 0.5, 9.0, 55981.010077505089, 1006010.6254290987, 0.079204614881375229, 1.0125497467819349},
    {EllipsoidType::WGS84, 22.5, 1.0, 2489510.9739445085, 102899.96932997368, 0.38271717703713148, 1.0001307637654824},
    {EllipsoidType::WGS84, 22.5, 3.0, 2492262.894859673, 308789.20510524872, 1.1489621119781643, 1.0011777601593981},
    {EllipsoidType::WGS84, 22.5, 6.0, 2501585.1129054669, 618181.80981475592, 2.303414307699498, 1.0047230355937811},
    {EllipsoidType::WGS84, 22.5, 9.0, 2517241.2610862339, 928784.51133707631, 3.4689433242364265, 1.010672045668362},
    {EllipsoidType::WGS84, 45.0, 1.0, 4985430.9407255864, 78846.841653372307, 0.70714304551926932, 1.0000764118961945},
    {EllipsoidType::WGS84, 45.0, 3.0, 4989325.2347928314, 236540.64235815138, 2.1222997165782407, 1.0006877730877246},
    {EllipsoidType::WGS84, 45.0, 6.0, 5002492.0022623427, 473081.02367862477, 4.2504820315028917, 1.0027519712734465},
    {EllipsoidType::WGS84, 45.0, 9.0, 5024517.2991972491, 709615.43355815392, 6.3904611952560479, 1.0061951351264862},
    {EllipsoidType::WGS84, 67.5, 1.0, 7490460.9529897142, 42720.824246311378, 0.92389331088430082, 1.0000223255779226},
    {EllipsoidType::WGS84, 67.5, 3.0, 7493216.4162929058, 128125.65992307838, 2.772010510309288, 1.0002008199617847},
    {EllipsoidType::WGS84, 67.5, 6.0, 7502515.0930072227, 256002.56778072161, 5.5462497048090933, 1.0008017905698261},
    {EllipsoidType::WGS84, 67.5, 9.0, 7518009.2973530479, 383380.61140930431, 8.3249322654090125, 1.0017984360359731},
    {EllipsoidType::WGS84, 80.0, 1.0, 8885306.5374224111, 19392.560320100671, 0.98481076994753791, 1.0000045931675707},
    {EllipsoidType::WGS84, 80.0, 3.0, 8886639.6117930207, 58155.477323728614, 2.9545046800935997, 1.0000413071736052},
    {EllipsoidType::WGS84, 80.0, 6.0, 8891135.4619048554, 116161.11578357733, 5.909496909841593, 1.0001648061158568},
    {EllipsoidType::WGS84, 80.0, 9.0, 8898617.3060789462, 173867.26097658969, 8.8654593627587719, 1.0003692324687665},
    {EllipsoidType::BEIJIN54, 0.0, 1.0, 0, 111327.06601023875, 0, 1.0001533547471426},
    {EllipsoidType::BEIJIN54, 0.0, 3.0, 0, 334117.85912152339, 0, 1.0013816128175381},
    {EllipsoidType::BEIJIN54, 0.0, 6.0, 0, 669160.67767338082, 0, 1.0055457075149343},
    {EllipsoidType::BEIJIN54, 0.0, 9.0, 0, 1006066.3504468184, 0, 1.012550715129318},
    {EllipsoidType::BEIJIN54, 0.5, 1.0, 55296.619781960195, 111322.85452170906, 0.008727439619748192, 1.0001533429878922},
    {EllipsoidType::BEIJIN54, 0.5, 3.0, 55364.524432309954, 334105.19864462997, 0.026204042316992405, 1.0013815066766627},
    {EllipsoidType::BEIJIN54, 0.5, 6.0, 55594.737677629266, 669135.17997434642, 0.052555365264276656, 1.0055452787624275},
    {EllipsoidType::BEIJIN54, 0.5, 9.0, 55982.011323840525, 1006027.6559413844, 0.079204612933638355, 1.0125497344443177},
    {EllipsoidType::BEIJIN54, 22.5, 1.0, 2489555.3515478941, 102901.70448723013, 0.38271717695398688, 1.0001307636576777},
    {EllipsoidType::BEIJIN54, 22.5, 3.0, 2492307.3188631204, 308794.41199402703, 1.1489621097293186, 1.001177759187597},
    {EllipsoidType::BEIJIN54, 22.5, 6.0, 2501629.6940373606, 618192.2331668894, 2.303414289601903, 1.0047230316855231},
    {EllipsoidType::BEIJIN54, 22.5, 9.0, 2517286.1059217891, 928800.17035183392, 3.4689432625502428, 1.0106720367955275},
    {EllipsoidType::BEIJIN54, 45.0, 1.0, 4985518.8613469582, 78848.15779887019, 0.70714304546673012, 1.0000764118592156},
    {EllipsoidType::BEIJIN54, 45.0, 3.0, 4989413.2204173226, 236544.59077335379, 2.1222997151596696, 1.0006877727553984},
    {EllipsoidType::BEIJIN54, 45.0, 6.0, 5002580.2076395089, 473088.92034959741, 4.2504820201548759, 1.0027519699507257},
    {EllipsoidType::BEIJIN54, 45.0, 9.0, 5024605.8720883802, 709627.2780847617, 6.3904611569618535, 1.0061951321755771},
    {EllipsoidType::BEIJIN54, 67.5, 1.0, 7490591.2236966062, 42721.530057432254, 0.92389331087843163, 1.0000223255747513},
    {EllipsoidType::BEIJIN54, 67.5, 3.0, 7493346.7325239917, 128127.77674716244, 2.7720105101510977, 1.0002008199333723},
    {EllipsoidType::BEIJIN54, 67.5, 6.0, 7502645.5628642198, 256006.79731205531, 5.5462497035509681, 1.0008017904578861},
    {EllipsoidType::BEIJIN54, 67.5, 9.0, 7518140.0231887829, 383386.945392686, 8.3249322612044097, 1.0017984357904863},
    {EllipsoidType::BEIJIN54, 80.0, 1.0, 8885459.9197194558, 19392.879619868847, 0.98481076994727335, 1.0000045931674362},
    {EllipsoidType::BEIJIN54, 80.0, 3.0, 8886793.0160392188, 58156.434857428168, 2.9545046800864618, 1.0000413071724017},
    {EllipsoidType::BEIJIN54, 80.0, 6.0, 8891288.9401754756, 116163.02838373418, 5.9094969097849326, 1.0001648061111319},
    {EllipsoidType::BEIJIN54, 80.0, 9.0, 8898770.9075384475, 173870.12371177782, 8.8654593625700091, 1.0003692324584623},
    {EllipsoidType::XIAN80, 0.0, 1.0, 0, 111325.23332636936, 0, 1.000153354895911},
    {EllipsoidType::XIAN80, 0.0, 3.0, 0, 334112.35895289719, 0, 1.0013816141603167},
    {EllipsoidType::XIAN80, 0.0, 6.0, 0, 669149.6630119601, 0, 1.0055457129386418},
    {EllipsoidType::XIAN80, 0.0, 9.0, 0, 1006049.7924668398, 0, 1.0125507275333991},
    {EllipsoidType::XIAN80, 0.5, 1.0, 55295.655858162034, 111321.02191125255, 0.0087274396223674597, 1.0001533431366385},
    {EllipsoidType::XIAN80, 0.5, 3.0, 55363.559390806331, 334099.6986966501, 0.026204042387889235, 1.0013815080192359},
    {EllipsoidType::XIAN80, 0.5, 6.0, 55593.768848653817, 669124.16575698659, 0.052555365836256765, 1.0055452841852928},
    {EllipsoidType::XIAN80, 0.5, 9.0, 55981.036129804867, 1006011.0986344981, 0.079204614891556196, 1.0125497468464246},
    {EllipsoidType::XIAN80, 22.5, 1.0, 2489512.1332827546, 102900.0177674733, 0.38271717703756636, 1.0001307637660459},
    {EllipsoidType::XIAN80, 22.5, 3.0, 2492264.0554933352, 308789.3504602458, 1.1489621119899185, 1.001177760164478},
    {EllipsoidType::XIAN80, 22.5, 6.0, 2501586.2779276799, 618182.10081192164, 2.3034143077940961, 1.0047230356142098},
    {EllipsoidType::XIAN80, 22.5, 9.0, 2517242.4334797384, 928784.94855233817, 3.4689433245588677, 1.0106720457147409},
    {EllipsoidType::XIAN80, 45.0, 1.0, 4985433.2673462043, 78846.87883860078, 0.70714304551954421, 1.0000764118963879},
    {EllipsoidType::XIAN80, 45.0, 3.0, 4989327.5632500583, 236540.75391401348, 2.122299716585657, 1.0006877730894614},
    {EllipsoidType::XIAN80, 45.0, 6.0, 5002494.336929366, 473081.24679103657, 4.2504820315622096, 1.0027519712803603},
    {EllipsoidType::XIAN80, 45.0, 9.0, 5024519.6442524372, 709615.76822587056, 6.3904611954562105, 1.0061951351419112},
    {EllipsoidType::XIAN80, 67.5, 1.0, 7490464.4582194248, 42720.844432199665, 0.92389331088433124, 1.0000223255779392},
    {EllipsoidType::XIAN80, 67.5, 3.0, 7493219.9228245961, 128125.72046335456, 2.7720105103101162, 1.0002008199619332},
    {EllipsoidType::XIAN80, 67.5, 6.0, 7502518.6039326098, 256002.68874377376, 5.5462497048156703, 1.0008017905704112},
    {EllipsoidType::XIAN80, 67.5, 9.0, 7518012.815599598, 383380.79255948472, 8.3249322654309914, 1.0017984360372558},
    {EllipsoidType::XIAN80, 80.0, 1.0, 8885310.7013778761, 19392.569488939243, 0.98481076994753913, 1.000004593167571},
    {EllipsoidType::XIAN80, 80.0, 3.0, 8886643.7763787676, 58155.504819746573, 2.9545046800936379, 1.0000413071736109},
    {EllipsoidType::XIAN80, 80.0, 6.0, 8891139.6286162473, 116161.17070476984, 5.9094969098418915, 1.0001648061158817},
    {EllipsoidType::XIAN80, 80.0, 9.0, 8898621.4763277713, 173867.34318135717, 8.8654593627597489, 1.0003692324688205},
    {EllipsoidType::CGCS2000, 0.0, 1.0, 0, 111325.18096378692, 0, 1.0001533548951427},
    {EllipsoidType::CGCS2000, 0.0, 3.0, 0, 334112.2018001856, 0, 1.0013816141533802},
    {EllipsoidType::CGCS2000, 0.0, 6.0, 0, 669149.34826681972, 0, 1.0055457129106233},
    {EllipsoidType::CGCS2000, 0.0, 9.0, 0, 1006049.319243568, 0, 1.0125507274693211},
    {EllipsoidType::CGCS2000, 0.5, 1.0, 55295.630126478776, 111320.96955062983, 0.008727439622353934, 1.0001533431358696},
    {EllipsoidType::CGCS2000, 0.5, 3.0, 55363.533627183417, 334099.54154983023, 0.026204042387523017, 1.0013815080123001},
    {EllipsoidType::CGCS2000, 0.5, 6.0, 55593.742976738249, 669123.85102371301, 0.052555365833302059, 1.0055452841572785},
    {EllipsoidType::CGCS2000, 0.5, 9.0, 55981.010075682265, 1006010.6254292402, 0.079204614881441829, 1.0125497467823568},
    {EllipsoidType::CGCS2000, 22.5, 1.0, 2489510.9738685219, 102899.96933022092, 0.38271717703713454, 1.0001307637654862},
    {EllipsoidType::CGCS2000, 22.5, 3.0, 2492262.8947836915, 308789.20510599361, 1.1489621119782416, 1.0011777601594312},
    {EllipsoidType::CGCS2000, 22.5, 6.0, 2501585.1128295111, 618181.80981626757, 2.3034143077001166, 1.0047230355939143},
    {EllipsoidType::CGCS2000, 22.5, 9.0, 2517241.261010326, 928784.51133939915, 3.4689433242385341, 1.0106720456686649},
    {EllipsoidType::CGCS2000, 45.0, 1.0, 4985430.94060585, 78846.841654020158, 0.70714304551927198, 1.0000764118961951},
    {EllipsoidType::CGCS2000, 45.0, 3.0, 4989325.2346731257, 236540.6423600959, 2.1222997165782913, 1.0006877730877355},
    {EllipsoidType::CGCS2000, 45.0, 6.0, 5002492.0021427451, 473081.02368251904, 4.2504820315032781, 1.0027519712734916},
    {EllipsoidType::CGCS2000, 45.0, 9.0, 5024517.2990778368, 709615.43356400833, 6.3904611952573571, 1.006195135126587},
    {EllipsoidType::CGCS2000, 67.5, 1.0, 7490460.9528722716, 42720.824246912052, 0.92389331088430016, 1.0000223255779228},
    {EllipsoidType::CGCS2000, 67.5, 3.0, 7493216.4161755061, 128125.65992488008, 2.7720105103092942, 1.0002008199617862},
    {EllipsoidType::CGCS2000, 67.5, 6.0, 7502515.092889946, 256002.56778432144, 5.5462497048091359, 1.0008017905698299},
    {EllipsoidType::CGCS2000, 67.5, 9.0, 7518009.2972359918, 383380.61141469597, 8.3249322654091582, 1.0017984360359813},
    {EllipsoidType::CGCS2000, 80.0, 1.0, 8885306.5373223033, 19392.560320410736, 0.98481076994753858, 1.0000045931675705},
    {EllipsoidType::CGCS2000, 80.0, 3.0, 8886639.6116929352, 58155.477324658459, 2.9545046800935988, 1.0000413071736047},
    {EllipsoidType::CGCS2000, 80.0, 6.0, 8891135.4618048389, 116161.11578543467, 5.9094969098415921, 1.000164806115857},
    {EllipsoidType::CGCS2000, 80.0, 9.0, 8898617.3059790526, 173867.2609793696, 8.8654593627587772, 1.000369232468767},
};

/// Largest errors at one distance from the central meridian.
struct Band {
    double dl;
    double krugerForward, krugerInverse;  // metres, degrees
    double gaussForward, gaussInverse;    // metres, degrees
};

// Bounds each series meets at the band (measured in the table: Krüger 7e-9 m and 7e-14° throughout; the
// Gauss series 3.3e-7 m / 2.3e-11° at 1°, 9.9e-5 m / 6.5e-10° at 3°, 1.2e-2 m / 5.0e-8° at 6°,
// 0.19 m / 1.3e-6° at 9°, all at the latitudes of the table up to 80°).
const Band kBands[] = {
    {1.0, 1e-8, 1e-12, 1e-6, 1e-10},
    {3.0, 1e-8, 1e-12, 2e-4, 1e-9},
    {6.0, 1e-8, 1e-12, 2e-2, 1e-7},
    {9.0, 1e-8, 1e-12, 0.3, 2e-6},
};

TEST(KrugerProjection, AgreesWithTheExactProjectionInTheTable) {
    for (const Band& band : kBands) {
        double kf = 0, ki = 0, gf = 0, gi = 0, dg = 0, dk = 0;
        for (const Exact& e : kExact) {
            if (e.dl != band.dl) continue;
            const KrugerProjection kr(e.type, 0.0);
            const GeoGaussProjection gs(e.type, 0.0);
            double x, y, g, k, lat, lng;
            ASSERT_TRUE(kr.BLToXY(e.lat, e.dl, x, y, g, k));
            kf = std::fmax(kf, std::hypot(x - e.x, y - e.y));
            dg = std::fmax(dg, std::fabs(g - e.gamma));
            dk = std::fmax(dk, std::fabs(k - e.k));
            ASSERT_TRUE(kr.XYToBL(e.x, e.y, lat, lng, g, k));
            ki = std::fmax(ki, std::fmax(std::fabs(lat - e.lat), std::fabs(lng - e.dl)));
            dg = std::fmax(dg, std::fabs(g - e.gamma));
            dk = std::fmax(dk, std::fabs(k - e.k));
            gs.BLToXY(e.lat, e.dl, x, y);
            gf = std::fmax(gf, std::hypot(x - e.x, y - e.y));
            gs.XYToBL(e.x, e.y, lat, lng);
            gi = std::fmax(gi, std::fmax(std::fabs(lat - e.lat), std::fabs(lng - e.dl)));
        }
        EXPECT_LE(kf, band.krugerForward) << band.dl << " degrees";
        EXPECT_LE(ki, band.krugerInverse) << band.dl << " degrees";
        EXPECT_LE(gf, band.gaussForward) << band.dl << " degrees";
        EXPECT_LE(gi, band.gaussInverse) << band.dl << " degrees";
        EXPECT_LE(dg, 1e-12) << "convergence, degrees";
        EXPECT_LE(dk, 1e-14) << "scale";
        // The stated series is far from nanometres away from the central meridian: the table tells them apart.
        if (band.dl >= 3.0) {
            EXPECT_GT(gf, 1000 * kf);
        }
    }
}

TEST(KrugerProjection, ForwardThenInverseReturnsTheStartWithin35Degrees) {
    std::mt19937_64 rng(24);
    std::uniform_real_distribution<double> lat(-89.999, 89.999), dl(-35.0, 35.0);
    for (auto type : {EllipsoidType::WGS84, EllipsoidType::BEIJIN54, EllipsoidType::XIAN80, EllipsoidType::CGCS2000}) {
        const KrugerProjection p(type, 117.0);
        for (int i = 0; i < 20000; ++i) {
            const double B = lat(rng), L = 117.0 + dl(rng);
            double x, y, g1, k1, b, l, g2, k2;
            ASSERT_TRUE(p.BLToXY(B, L, x, y, g1, k1));
            ASSERT_TRUE(p.XYToBL(x, y, b, l, g2, k2)) << B << " " << L;
            ASSERT_NEAR(b, B, 1e-11);
            ASSERT_NEAR(l, L, 1e-11 / std::fmax(1e-3, std::cos(B * M_PI / 180)));
            ASSERT_NEAR(g1, g2, 1e-9);
            ASSERT_NEAR(k1, k2, 1e-12);
            // West of the central meridian: y and the convergence change sign, x and the scale stay.
            double xw, yw, gw, kw;
            ASSERT_TRUE(p.BLToXY(B, 234.0 - L, xw, yw, gw, kw));
            ASSERT_NEAR(xw, x, 1e-8);
            ASSERT_NEAR(yw, -y, 1e-8);
            ASSERT_NEAR(gw, -g1, 1e-12);
            ASSERT_NEAR(kw, k1, 1e-14);
        }
    }
}

TEST(KrugerProjection, PolesEquatorAndCentralMeridian) {
    const KrugerProjection p(EllipsoidType::CGCS2000, 114.0);
    double x, y, g, k, lat, lng;
    ASSERT_TRUE(p.BLToXY(0.0, 114.0, x, y, g, k));
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(g, 0.0);
    EXPECT_NEAR(k, 1.0, 1e-15);
    // The meridian arc to 30° of the stated projection (3320113.398 m) within its own accuracy.
    ASSERT_TRUE(p.BLToXY(30.0, 114.0, x, y));
    EXPECT_NEAR(x, 3320113.398, 1e-3);
    ASSERT_TRUE(p.BLToXY(90.0, 120.0, x, y, g, k));
    EXPECT_NEAR(x, p.Quadrant(), 1e-8);
    EXPECT_NEAR(y, 0.0, 1e-9);
    EXPECT_EQ(g, 6.0);
    EXPECT_EQ(k, 1.0);
    ASSERT_TRUE(p.XYToBL(-p.Quadrant(), 0.0, lat, lng));
    EXPECT_EQ(lat, -90.0);
    EXPECT_EQ(lng, 114.0);
}

/// Input out of range: false and NaN in every output.
struct Refusal {
    const char* why;
    bool inverse;
    double a, b;
};

TEST(KrugerProjection, RefusesOutsideItsDomain) {
    const KrugerProjection p(EllipsoidType::WGS84, 114.0);
    const double nan = std::nan(""), inf = INFINITY;
    const Refusal cases[] = {
        {"latitude beyond the pole", false, 90.000001, 114.0},
        {"latitude beyond the south pole", false, -91.0, 114.0},
        {"35 degrees and a little east", false, 10.0, 149.0000001},
        {"far west", false, 10.0, 0.0},
        {"NaN latitude", false, nan, 114.0},
        {"infinite longitude", false, 0.0, inf},
        {"northing past the pole", true, p.Quadrant() * (1 + 1e-15), 0.0},
        {"southing past the pole", true, -1e8, 0.0},
        {"easting beyond the 35th meridian", true, 0.0, p.EastingLimit() + 1e-6},
        {"near the pole, a longitude beyond 35 degrees", true, 9.9e6, 2e5},
        {"NaN northing", true, nan, 0.0},
        {"infinite easting", true, 0.0, -inf},
    };
    for (const Refusal& c : cases) {
        double r1 = 0, r2 = 0, g = 0, k = 0;
        const bool ok = c.inverse ? p.XYToBL(c.a, c.b, r1, r2, g, k) : p.BLToXY(c.a, c.b, r1, r2, g, k);
        EXPECT_FALSE(ok) << c.why;
        EXPECT_TRUE(std::isnan(r1) && std::isnan(r2) && std::isnan(g) && std::isnan(k)) << c.why;
    }
    // The edges themselves are inside: 90°, 35°, the quadrant and the easting limit.
    double x, y, lat, lng;
    EXPECT_TRUE(p.BLToXY(90.0, 79.0, x, y));
    EXPECT_TRUE(p.BLToXY(0.0, 149.0, x, y));
    EXPECT_NEAR(y, p.EastingLimit(), 1e-9);
    EXPECT_TRUE(p.XYToBL(p.Quadrant(), 0.0, lat, lng));
    EXPECT_TRUE(p.XYToBL(0.0, -p.EastingLimit(), lat, lng));
    EXPECT_NEAR(lng, 79.0, 1e-11);
    // A longitude given past 180° of the central meridian is the same meridian a turn away.
    double x2, y2;
    ASSERT_TRUE(p.BLToXY(20.0, 110.0, x, y));
    ASSERT_TRUE(p.BLToXY(20.0, 110.0 - 360.0, x2, y2));
    EXPECT_NEAR(x2, x, 1e-8);
    EXPECT_NEAR(y2, y, 1e-8);
}

TEST(KrugerProjection, SphereConvertsAndOtherAxesRefuseEveryPoint) {
    // On a sphere the series vanish: y = R·atanh(cos φ·sin λ), x = R·atan2(tan φ, cos λ).
    const KrugerProjection sphere(6371000.0, 6371000.0, 0.0);
    double x, y, lat, lng;
    ASSERT_TRUE(sphere.BLToXY(30.0, 20.0, x, y));
    const double phi = 30.0 * M_PI / 180, lam = 20.0 * M_PI / 180;
    EXPECT_NEAR(y, 6371000.0 * std::atanh(std::cos(phi) * std::sin(lam)), 1e-8);
    EXPECT_NEAR(x, 6371000.0 * std::atan2(std::tan(phi), std::cos(lam)), 1e-8);
    ASSERT_TRUE(sphere.XYToBL(x, y, lat, lng));
    EXPECT_NEAR(lat, 30.0, 1e-12);
    EXPECT_NEAR(lng, 20.0, 1e-12);
    for (const KrugerProjection& bad : {KrugerProjection(6356752.0, 6378137.0, 0.0), KrugerProjection(6378137.0, 0.0, 0.0),
                                        KrugerProjection(NAN, 6356752.0, 0.0)}) {
        EXPECT_FALSE(bad.BLToXY(30.0, 1.0, x, y));
        EXPECT_TRUE(std::isnan(x) && std::isnan(y));
        EXPECT_FALSE(bad.XYToBL(1000.0, 1000.0, lat, lng));
        EXPECT_TRUE(std::isnan(lat) && std::isnan(lng));
    }
}

#ifdef QUENOR_HAVE_GEOGRAPHICLIB
TEST(KrugerProjection, AgreesWithGeographicLibsExactProjection) {
#else
TEST(KrugerProjection, DISABLED_AgreesWithGeographicLibsExactProjection) {
#endif
#ifdef QUENOR_HAVE_GEOGRAPHICLIB
    std::mt19937_64 rng(2011);
    std::uniform_real_distribution<double> lat(-85.0, 85.0), dl(-6.0, 6.0);
    for (auto type : {EllipsoidType::WGS84, EllipsoidType::BEIJIN54, EllipsoidType::XIAN80, EllipsoidType::CGCS2000}) {
        const EllipsoidParam e(type);
        const GeographicLib::TransverseMercatorExact exact(e.LongAxis, (e.LongAxis - e.ShortAxis) / e.LongAxis, 1.0);
        const KrugerProjection p(type, 0.0);
        double worstF = 0, worstI = 0;
        for (int i = 0; i < 5000; ++i) {
            const double B = lat(rng), L = dl(rng);
            double ex, ey, eg, ek, x, y, g, k, b, l;
            exact.Forward(0.0, B, L, ey, ex, eg, ek);
            ASSERT_TRUE(p.BLToXY(B, L, x, y, g, k));
            worstF = std::fmax(worstF, std::hypot(x - ex, y - ey));
            ASSERT_NEAR(g, eg, 1e-12);
            ASSERT_NEAR(k, ek, 1e-14);
            ASSERT_TRUE(p.XYToBL(ex, ey, b, l));
            worstI = std::fmax(worstI, std::fmax(std::fabs(b - B), std::fabs(l - L)));
        }
        EXPECT_LE(worstF, 1e-6) << "forward, metres";
        EXPECT_LE(worstI, 1e-11) << "inverse, degrees";
    }
#endif
}

}  // namespace

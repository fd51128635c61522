// A host program over the installed library: one leveling line from a benchmark, adjusted.
#include <cstdio>
#include <memory>
#include <vector>

#include <quenor/facade/Quenor_Adjust.h>

int main() {
    using namespace Quenor_Adjust;
    auto bm = std::make_shared<MKnHeight>();
    bm->set_PName(std::u16string(u"BM1"));
    bm->set_H(48.5312);
    auto line = [](const char16_t* sp, const char16_t* ep, double dh, double km) {
        auto o = std::make_shared<MElevationDifference>();
        o->set_SP(std::u16string(sp));
        o->set_EP(std::u16string(ep));
        o->set_DiffValue(dh);
        o->set_Dist(km);
        return o;
    };
    MParamLevelAdjust adj(std::vector{line(u"BM1", u"P1", 1.5874, 1.2), line(u"P1", u"P2", 2.8449, 0.9),
                                      line(u"P2", u"BM1", -4.4341, 1.6)},
                          std::vector{bm}, LevelWeightType::LWTDistance);
    if (!adj.LeastSquareAdjust()) {
        std::puts("adjustment failed");
        return 1;
    }
    const auto points = adj.CalLevelPointAccuracy();
    if (!points || points->size() != 3) return 1;
    for (const auto& p : *points) std::printf("%.4f m  %.2f mm\n", p->get_H(), p->get_Mh());
    return 0;
}

#include "leveling/FreeNetLevelAdjust.h"

#include <cmath>

namespace Quenor_Engine {

FreeNetLevelAdjust::FreeNetLevelAdjust(const std::vector<ElevationDifference>& levelDiffObs,
                                       const std::vector<KnownHeightPoint>& knHeights, LevelingWeightType levelWgType)
    : ParamLevelAdjust(levelDiffObs, knHeights, levelWgType) {
    // Every point is an unknown: point number p is unknown number p.
    KnownNum = 0;
    ParamNum = TotalPointNum;
}

FreeNetLevelAdjust::~FreeNetLevelAdjust() = default;

bool FreeNetLevelAdjust::CalGGT() {
    const int t = ParamNum;
    // G = (1/√t)·(1, …, 1)ᵀ, so every element of G·Gᵀ is 1/t.
    GGT.assign(static_cast<std::size_t>(t) * static_cast<std::size_t>(t + 1) / 2, t > 0 ? 1.0 / t : 0.0);
    return true;
}

bool FreeNetLevelAdjust::CalBTPBAndBTPL() {
    if (!ParamLevelAdjust::CalBTPBAndBTPL()) return false;
    CalGGT();
    for (std::size_t i = 0; i < BTPB.size(); ++i) BTPB[i] = BTPB[i] + GGT[i];
    return true;
}

bool FreeNetLevelAdjust::CalQxx() {
    ParamLevelAdjust::CalQxx();
    for (std::size_t i = 0; i < Qxx.size() && i < GGT.size(); ++i) Qxx[i] = Qxx[i] - GGT[i];
    return true;
}

void FreeNetLevelAdjust::CalUnitWeight() {
    const int r = ObsNum - ParamNum + 1;
    Sigma0 = r > 1 ? std::sqrt(PVV / r) : 0.0;
}

std::unique_ptr<LevelParameterAccuracy> FreeNetLevelAdjust::CalParaAcy() {
    auto acy = ParamLevelAdjust::CalParaAcy();
    if (!acy) return acy;
    acy->R = acy->R + 1;
    acy->Ri = static_cast<double>(acy->R) / acy->LuNumber;
    return acy;
}

}  // namespace Quenor_Engine

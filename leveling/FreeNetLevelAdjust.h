// Free-network adjustment of a leveling network: every point, benchmarks included, is an unknown; the
// datum defect of one (a common height shift) is removed by adding G·Gᵀ to the normal matrix, so the
// corrections sum to zero (minimum-correction solution). Benchmark heights serve only as approximate
// heights. Everything not stated here is ParamLevelAdjust.
#pragma once

#include <memory>
#include <vector>

#include "leveling/ParamLevelAdjust.h"

namespace Quenor_Engine {

class FreeNetLevelAdjust : public ParamLevelAdjust {
public:
    /// The ParamLevelAdjust construction, then KnownNum = 0 and ParamNum = TotalPointNum.
    FreeNetLevelAdjust(const std::vector<ElevationDifference>& levelDiffObs,
                       const std::vector<KnownHeightPoint>& knHeights, LevelingWeightType levelWgType);
    ~FreeNetLevelAdjust() override;

    /// (Re)creates GGT: t(t+1)/2 elements, each 1/t. Always true.
    bool CalGGT();
    /// BᵀPB and BᵀPL as for the fixed network, then BTPB += GGT element by element.
    bool CalBTPBAndBTPL() override;
    /// Qxx = InvBTPB − GGT element by element. Always true.
    bool CalQxx() override;
    /// Sigma0 = √(PVV / r) with r = n − t + 1 when r > 1, otherwise 0.
    void CalUnitWeight() override;
    /// The fixed-network record with R + 1 and Ri = R / LuNumber; null before a successful adjustment.
    std::unique_ptr<LevelParameterAccuracy> CalParaAcy() override;

    /// The datum is the mean of the approximate heights: no benchmark is needed.
    bool HasDatum() const override { return true; }

    /// The datum term G·Gᵀ, packed, order t; empty until the first CalBTPBAndBTPL.
    std::vector<double> GGT;

protected:
    /// The datum G·Gᵀ removes one defect only, so the network must be one connected part in which every
    /// point appears once. Otherwise LeastSquareAdust returns false with ErrorMsg
    /// "下列已知点名称重复:\r\n" + each repeated name + "," (the earlier record would be a point without
    /// observations), or "自由网平差要求水准网连通，下列点与网中其余点不连通:\r\n" + the name of each point
    /// outside the largest connected part (the first of equal parts) + ",".
    bool CheckDatum() override;
};

}  // namespace Quenor_Engine

// The two leveling report files: the adjustment report (approximate heights, benchmarks, adjusted
// heights with their standard errors, observations, corrections, statistics) and the closure report
// (line and loop closures against their limits, the per-kilometre total and accidental errors,
// forth-and-back discrepancies).
//
// Both are GBK text with CR LF line ends and no byte-order mark, fields right-aligned in fixed byte
// widths, numbers in fixed-point notation. A report returns true when its file has been opened and
// written in full; false (after printing "Error: print - Error opening file" on standard output) when it
// cannot be opened, and false (without a message) when a write, the flush or the close fails, e.g. on a
// full disk: the part written before the failure stays in the file.
#pragma once

#include <memory>
#include <vector>

#include "leveling/ElevationDifference.h"
#include "leveling/LevelAdjustResultInfo.h"
#include "leveling/LevelClosedInfo.h"

namespace Quenor_Engine {

/// Holds no data.
class LevelAdjustFileIO {
public:
    /// Writes the adjustment report of lAdjRlt to the file named fileName (narrow text; null or empty
    /// cannot be opened). Sections in order: approximate heights (4 decimals), benchmarks (5 decimals),
    /// adjusted heights (5 decimals; the standard error in mm with 3 decimals for every point after the
    /// first KnPtHeight.size() when AdjustType < 1, for every point when AdjustType ≥ 1), the point with
    /// the largest standard error (only when some non-fixed point has |Mh| > 0), observations, corrections,
    /// the largest correction (only when there are observations), and the statistics. An empty list
    /// gives its section's captions without rows.
    ///
    /// Without LevelParamAcy the statistics section keeps its title and its closing rules but writes none
    /// of its seven figure lines: every figure there comes from that record, and printing zeros would read
    /// as a perfect adjustment.
    bool SaveAdjustResultInfo(const LevelAdjustResultInfo& lAdjRlt, const char* fileName) const;

    /// Writes the closure report to the file named fileName. limit is the limit factor in mm per √km:
    /// a closure over a length L km is over the limit when |ClosedError| > √L·limit. Sections: line
    /// closures (when there are any), loop closures with the per-kilometre total error
    /// M_W = √(Σ ClosedError²/LineLength ÷ N) (when there are any), within the loop section the
    /// forth-and-back discrepancies with the per-kilometre accidental error Md = √(Σ DiffValue²/Dist ÷ 4m)
    /// (when there are pairs and loops), and the line statistics (when there are line closures). Records
    /// are used in place and in list order; null entries are passed over. A loop or pair of zero length
    /// makes its per-kilometre figure non-finite, which is written as "inf" or "nan" rather than as a
    /// number that looks valid.
    bool SaveLevelLoopCloseInfo(const std::vector<const LevelClosedInfo*>& lineClousers,
                                const std::vector<const LevelClosedInfo*>& loopClousers, const char* fileName,
                                double limit,
                                const std::vector<const OppositeElevationDifference*>& oppsiteDiffObs) const;
    /// The same from the lists the adjuster returns (LineClosure, LoopClosure, OppsiteDiffObs).
    bool SaveLevelLoopCloseInfo(const std::vector<std::unique_ptr<LevelClosedInfo>>& lineClousers,
                                const std::vector<std::unique_ptr<LevelClosedInfo>>& loopClousers,
                                const char* fileName, double limit,
                                const std::vector<std::unique_ptr<OppositeElevationDifference>>& oppsiteDiffObs) const;
};

}  // namespace Quenor_Engine

// One measured point of a track-geometry survey, and the two enumerations of the track joint.
#pragma once

#include <string>

namespace Quenor_Engine {

/// One measured point of a track survey at a sleeper: design and measured track centre, the deviations
/// of the centre and of both rails, superelevation (cant) and gauge. Coordinates, heights and chainage
/// are metres; deviations, superelevation and gauge are millimetres.
///
/// Relations kept by the track joint when it changes a record:
///   GaugeOFs = MeasGauge − DesignGauge; SuperElevationOfs = MeasSuperElevation − DesignSuperElevation;
///   MeasCenterH = DesignCenterH + CenterVertOfs/1000;
///   LeftHoriOfs = CenterHorzOfs + GaugeOFs/2; RightHoriOfs = CenterHorzOfs − GaugeOFs/2.
///
/// Used as a joint record (the neighbouring section's point at the overlap), a record counts as present
/// only when DesignGauge > 0; a default record (DesignGauge 0) is absent.
class TrackLinearDataInfo {
public:
    /// Sleeper name (GBK bytes).
    std::string SleeperName;
    /// Chainage along the line, metres.
    double Chainage = 0.0;
    /// Design track-centre X, Y, height, metres.
    double DesignCenterX = 0.0;
    double DesignCenterY = 0.0;
    double DesignCenterH = 0.0;
    /// Measured track-centre X, Y, height, metres.
    double MeasCenterX = 0.0;
    double MeasCenterY = 0.0;
    double MeasCenterH = 0.0;
    /// Lateral and vertical deviation of the track centre from design, millimetres.
    double CenterHorzOfs = 0.0;
    double CenterVertOfs = 0.0;
    /// Lateral deviations of the left and right rail, millimetres.
    double LeftHoriOfs = 0.0;
    double RightHoriOfs = 0.0;
    /// Vertical deviations of the left and right rail, millimetres.
    double LeftVertOfs = 0.0;
    double RightVertOfs = 0.0;
    /// Design and measured superelevation and their difference, millimetres.
    double DesignSuperElevation = 0.0;
    double MeasSuperElevation = 0.0;
    double SuperElevationOfs = 0.0;
    /// Design and measured gauge and their difference, millimetres.
    double DesignGauge = 0.0;
    double MeasGauge = 0.0;
    double GaugeOFs = 0.0;
    /// Name of the track slab carrying the sleeper (GBK bytes).
    std::string SlabName;
};

/// The joint method a caller requests: a treatment (BEFORE, AFTER, REPLACE) per end (MIN: the
/// small-chainage end, MAX: the large-chainage end). The joint records it; its computation is the same
/// for every value.
enum class JPMethod : int {
    DEFAULT = 0,
    BEFORE = 1,
    AFTER = 2,
    REPLACE = 3,
    MIN_BEFORE_MAX_AFTER = 4,
    MIN_AFTER_MAX_BEFORE = 5,
    MIN_BEFORE_MAX_REPLACE = 6,
    MIN_REPLACE_MAX_BEFORE = 7,
    MIN_AFTER_MAX_REPLACE = 8,
    MIN_REPLACE_MAX_AFTER = 9,
};

/// Which ends of a section have joint data.
enum class JPStatus : int {
    NONE = 0,         ///< neither end
    MIN = 1,          ///< only the small-chainage end
    MAX = 2,          ///< only the large-chainage end
    MIN_AND_MAX = 3,  ///< both ends
};

}  // namespace Quenor_Engine

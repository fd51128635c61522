/*
 * Gives the result bundle deep copies: the copy constructor clones each owned list through one
 * helper, and copy assignment reuses that constructor, then the defaulted move.
 */
#include "plane/PlaneAdjustResultInformation.h"

namespace Quenor_Engine {
namespace {

template <class T>
std::vector<std::unique_ptr<T>> DeepCopy(const std::vector<std::unique_ptr<T>>& list) {
    std::vector<std::unique_ptr<T>> copy;
    copy.reserve(list.size());
    // A null keeps its slot, so {A, null, B} yields three entries at unchanged positions.
    for (const auto& entry : list) copy.push_back(entry ? std::make_unique<T>(*entry) : nullptr);
    return copy;
}

}  // namespace

// A field added to the class must be listed here too, or copies silently get its default value.
PlaneAdjustResultInformation::PlaneAdjustResultInformation(const PlaneAdjustResultInformation& other)
    : ApproxCoords(DeepCopy(other.ApproxCoords)),
      KnownPoints(DeepCopy(other.KnownPoints)),
      DirAcys(DeepCopy(other.DirAcys)),
      SidAcys(DeepCopy(other.SidAcys)),
      PointAcys(DeepCopy(other.PointAcys)),
      RelativeAcys(DeepCopy(other.RelativeAcys)),
      NeighborRelAcys(DeepCopy(other.NeighborRelAcys)),
      ParamAcy(other.ParamAcy ? std::make_unique<PlaneParameterAccuracy>(*other.ParamAcy) : nullptr),
      DeltaDir(other.DeltaDir),
      DeltaDis(other.DeltaDis),
      Wcita(other.Wcita),
      Itertimes(other.Itertimes),
      TS(other.TS),
      AdjustType(other.AdjustType) {}

PlaneAdjustResultInformation& PlaneAdjustResultInformation::operator=(const PlaneAdjustResultInformation& other) {
    if (this != &other) {
        // Every allocation happens here, so an exception leaves the target unchanged; the move
        // that follows is noexcept.
        PlaneAdjustResultInformation copy(other);
        *this = std::move(copy);
    }
    return *this;
}

}  // namespace Quenor_Engine

// MPoint2D: the named plane point for the host.
#pragma once

#include "facade/RecordFacade.h"
#include "foundation/Point2D.h"

namespace Quenor_Adjust {

/// Wraps a Point2D: name converted on every access, X (northing) and Y (easting) in metres.
class MPoint2D : public Quenor_Base::RecordFacade<Quenor_Engine::Point2D> {
public:
    /// Empty name, X = Y = 0.
    MPoint2D() = default;
    /// Adopts the point.
    explicit MPoint2D(std::unique_ptr<Quenor_Engine::Point2D> point) : RecordFacade(std::move(point)) {}

    Host::String get_PointName() const { return GetText(Live().PointName); }
    /// Null raises Host::NullReferenceError; characters outside code page 936 are stored as '?'.
    void set_PointName(const Host::String& value) { SetText(Live().PointName, value); }
    double get_X() const { return Live().X; }
    void set_X(double value) { Live().X = value; }
    double get_Y() const { return Live().Y; }
    void set_Y(double value) { Live().Y = value; }
};

}  // namespace Quenor_Adjust

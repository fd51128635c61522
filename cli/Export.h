// Exports of an adjusted network for GIS and CAD, made from the job's JSON result (so that every figure
// is the one the JSON gives):
// - GeoJSON (RFC 7946 structure): a FeatureCollection of Point features (the points, with their figures
//   as properties) and LineString features (the observed lines, with the relative ellipse of the pair).
//   Coordinates are [easting Y, northing X] in metres of the network's plane grid, not WGS84 longitude and
//   latitude; a "crs" member of the older GeoJSON form names that grid, so that a GIS does not take them
//   for degrees.
// - DXF, release 12 ASCII: layers KNOWN_POINTS and NEW_POINTS (a POINT each), NAMES (a TEXT each),
//   LINES (a LINE per observed line), ELLIPSES and RELATIVE_ELLIPSES (a closed POLYLINE of 72 vertices
//   each, enlarged by the plot's factors, with one TEXT on the layer stating the factor; none between two
//   fixed points). x is the easting Y, y the northing X, metres.
// - CSV of the points: a header line, then one line per point; fields separated by commas, names quoted
//   when they hold a comma, quote or line end; UTF-8 without a byte-order mark, LF line ends.
// A leveling network has no plane coordinates: its CSV lists the heights; GeoJSON and DXF are plane only.
#pragma once

#include <string>

#include "Json.h"

namespace QuenorCli {

/// The plane job's result as GeoJSON text.
std::string PlaneGeoJson(const Json& result);

/// The plane job's result as DXF R12 text; factors enlarge the point and the relative ellipses (0: none).
std::string PlaneDxf(const Json& result, double ellipseFactor, double relativeFactor);

/// The points of a plane result as CSV.
std::string PlaneCsv(const Json& result);

/// The points of a leveling result (its "points" array) as CSV.
std::string LevelCsv(const Json& points);

}  // namespace QuenorCli

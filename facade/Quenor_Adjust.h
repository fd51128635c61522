// Namespace Quenor_Adjust: the plane point, leveling, plane network input, plane adjusters and accuracy,
// blunder tests of both networks, plane results and reports.
#pragma once

#include "facade/adjust/Point2D.h"
#include "facade/adjust/SolverChoice.h"
#include "facade/adjust/Leveling.h"
#include "facade/adjust/PlaneInput.h"
#include "facade/adjust/PlaneAccuracy.h"
#include "facade/adjust/PlaneAdjust.h"
#include "facade/adjust/PlaneSnooping.h"
#include "facade/adjust/PlaneResult.h"

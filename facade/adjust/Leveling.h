// Leveling classes of namespace Quenor_Adjust: observations and benchmarks, the parametric and
// free-network adjusters, accuracy and closure results, the result bundle, the report writer, and the
// blunder tests.
#pragma once

#include "facade/adjust/LevelingRecords.h"
#include "facade/adjust/LevelingAdjust.h"
#include "facade/adjust/LevelingResult.h"
#include "facade/adjust/LevelingSnooping.h"

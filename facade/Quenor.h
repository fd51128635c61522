// Namespace Quenor: free stations, plane transformations, Gauss projection and web-map conversions.
#pragma once

#include "facade/quenor/FreeStation.h"
#include "facade/quenor/Projection.h"
#include "facade/quenor/Transform.h"

// Namespace Quenor_TrackLinear: the track measurement record and the joint of a track section.
#pragma once

#include "facade/track/TrackLinear.h"

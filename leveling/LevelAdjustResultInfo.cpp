#include "leveling/LevelAdjustResultInfo.h"

#include "ScanBitmaps.h"

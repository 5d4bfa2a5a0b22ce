#include "GraphPainter.h"

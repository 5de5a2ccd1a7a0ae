// The program-wide settings and the colour scheme. The record lives in
// core/ so that the folders below the shell can take it; the shell and
// everything above the browser may include it from here.
#pragma once

#include "core/settings.h"

#pragma once
// The window fills its display texts (tweak names, descriptions, preview
// lines) with the same `fmt` as the command line, so both read alike.

#include "tweakactions/substitute.h"

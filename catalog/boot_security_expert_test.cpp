#include <gtest/gtest.h>

#include "catalog/catalog.h"

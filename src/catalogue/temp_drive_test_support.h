// Moved to platform/: temporary drives are a DOS-level helper.
#pragma once

#include "testing/temp_drive_test_support.h"

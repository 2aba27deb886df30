#pragma once
// The message dialog unit: MessageDialog and its test seam.
#include "settings/DialogSeam.h"
#include "settings/MessageDialog.h"

#pragma once
// The message dialog unit: MessageDialog and its test seam.
#include "DialogSeam.h"
#include "MessageDialog.h"

/*
 * The single recorder state; reset reassigns it in place, so the header's references stay valid.
 */
#include "monitor/OscState.h"

TOscUnit OscUnit;

void ResetOscUnit() { OscUnit = TOscUnit{}; }

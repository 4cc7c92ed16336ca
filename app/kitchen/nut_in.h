#pragma once
// State of a print button (kitchen or bill): PrintBtnState of order/khu_don.h.
#include "order/khu_don.h"

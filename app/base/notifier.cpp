#include "base/notifier.h"

#include "platform/notifier.h"

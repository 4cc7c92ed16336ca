// The process heap: nothing to cap; HeapCompact gives back its free pages.
#include <windows.h>

#include "platform/bo_nho.h"

namespace bo_nho {

void gioiHanVung() {}

void traLai() { ::HeapCompact(::GetProcessHeap(), 0); }

}  // namespace bo_nho
